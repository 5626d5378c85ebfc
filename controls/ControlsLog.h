#pragma once

#include <QLoggingCategory>

namespace ksmon
{

// The one logging category of the input controls ("ksmon.controls"), for what they cannot report otherwise.
Q_DECLARE_LOGGING_CATEGORY(lcControls)

} // namespace ksmon
