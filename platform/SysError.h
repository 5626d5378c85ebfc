#pragma once

#include <QString>

namespace ksmon
{

// The system's text for an error number (errno), in the user's language where the C library has one.
// Any thread may call it.
QString SysErrorMessage(int ErrorCode);

} // namespace ksmon
