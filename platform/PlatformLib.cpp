// Anchor of the platform library, so that it links while its units are added one by one.
namespace ksmon
{
int PlatformLibAnchor = 0;
} // namespace ksmon
