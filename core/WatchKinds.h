#pragma once

#include <cstdint>
#include <initializer_list>

namespace ksmon
{

// The kinds of change a directory watcher can be asked for, and the kinds it reports. The inotify reader below the
// watcher and everything above it speak this one vocabulary, so an action keeps its meaning from the kernel event
// to the change list.

enum class TWatchOption : std::uint8_t
{
    woFileName,
    woDirName,
    woAttributes,
    woSize,
    woLastWrite,
    woLastAccess,
    woCreation,
    woSecurity
};

enum class TWatchAction : std::uint8_t
{
    waAdded,
    waRemoved,
    waModified,
    waRenamedOld,
    waRenamedNew
};

// A set of up to eight members of an enumeration: bit n stands for the member with ordinal n, so the set
// converts to and from the 8-bit integer that the settings file stores.
template <typename E> class TSmallSet
{
  public:
    constexpr TSmallSet() = default;
    constexpr TSmallSet(std::initializer_list<E> Members)
    {
        for (E M : Members) {
            FBits = static_cast<std::uint8_t>(FBits | Bit(M));
        }
    }
    static constexpr TSmallSet FromInt(std::uint8_t Bits)
    {
        TSmallSet S;
        S.FBits = Bits;
        return S;
    }
    constexpr std::uint8_t ToInt() const { return FBits; }
    constexpr bool Contains(E M) const { return (FBits & Bit(M)) != 0; }
    // Whether any member of Other is in the set.
    constexpr bool Intersects(TSmallSet Other) const { return (FBits & Other.FBits) != 0; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr void Include(E M) { FBits = static_cast<std::uint8_t>(FBits | Bit(M)); }
    constexpr void Exclude(E M) { FBits = static_cast<std::uint8_t>(FBits & ~Bit(M)); }
    constexpr bool operator==(TSmallSet Other) const { return FBits == Other.FBits; }
    constexpr bool operator!=(TSmallSet Other) const { return FBits != Other.FBits; }

  private:
    static constexpr std::uint8_t Bit(E M) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(M)); }
    std::uint8_t FBits = 0;
};

using TWatchOptions = TSmallSet<TWatchOption>;
using TWatchActions = TSmallSet<TWatchAction>;

inline constexpr TWatchOptions AllWatchOptions = TWatchOptions::FromInt(0xFF);
inline constexpr TWatchActions AllWatchActions = TWatchActions::FromInt(0x1F);

} // namespace ksmon
