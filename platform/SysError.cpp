#include "platform/SysError.h"

#include <cstring>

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
    char Buffer[256] = {};
    const char* Text = ErrorText(strerror_r(ErrorCode, Buffer, sizeof(Buffer)), Buffer);
    if (Text == nullptr || *Text == '\0') {
        return QStringLiteral("Error %1").arg(ErrorCode);
    }
    return QString::fromLocal8Bit(Text);
}

} // namespace ksmon
