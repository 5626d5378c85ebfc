#include "platform/SysError.h"

#include <cstring>
#include <libintl.h>
#include <mutex>

namespace ksmon
{

namespace
{
// strerror_r comes in two flavours: the XSI one returns an int and fills the buffer, the GNU one returns the text.
[[maybe_unused]] const char* ErrorText(int Result, const char* Buffer)
{
    return Result == 0 ? Buffer : nullptr;
}
[[maybe_unused]] const char* ErrorText(const char* Result, const char* /*Buffer*/)
{
    return Result;
}
} // namespace

QString SysErrorMessage(int ErrorCode)
{
    // The C library translates its texts into the language gettext is set to, but converts them to the character
    // set of LC_CTYPE, which stays "C" (ASCII: "?" for every umlaut) when the program chose the language itself.
    static std::once_flag Utf8;
    std::call_once(Utf8, [] { bind_textdomain_codeset("libc", "UTF-8"); });
    char Buffer[256] = {};
    const char* Text = ErrorText(strerror_r(ErrorCode, Buffer, sizeof(Buffer)), Buffer);
    if (Text == nullptr || *Text == '\0') {
        return QStringLiteral("Error %1").arg(ErrorCode);
    }
    return QString::fromUtf8(Text);
}

} // namespace ksmon
