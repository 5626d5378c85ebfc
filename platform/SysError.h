#pragma once

#include <QString>

namespace ksmon
{

// The system's text for an error number (errno), in the language gettext is set to (LANGUAGE, LC_MESSAGES) where
// the C library has a translation, else in English. Any thread may call it.
QString SysErrorMessage(int ErrorCode);

} // namespace ksmon
