/*
 * Keeps the changes a task collects in a compact form: every name's characters go one after
 * another into one block, each change is an item holding offset, length and action, and an
 * open-addressing table over case-folded names indexes only the first occurrence of each name.
 * Record looks the name up in that table before it appends, and Clear frees all three containers
 * at once. TMonTask's constructor only sets the directory, and its destructor frees the watcher
 * before closing the backup handle.
 */
#include "app/MonTask.h"

#include <QHashFunctions>
#include <QVarLengthArray>

#include <algorithm>

namespace ksmon
{

namespace
{

// A name as names are compared: case-folded. Most names are plain ASCII, folded here without an allocation.
class TFoldedName
{
  public:
    // A name whose characters are all below 0x80 is folded by mapping A–Z to a–z into the inline
    // buffer; any other character sends the whole name through toCaseFolded.
    explicit TFoldedName(QStringView Name)
    {
        const bool Ascii = std::all_of(Name.begin(), Name.end(), [](QChar C) { return C.unicode() < 0x80; });
        if (!Ascii) {
            FOther = Name.toString().toCaseFolded();
            return;
        }
        FAscii.resize(Name.size());
        std::transform(Name.begin(), Name.end(), FAscii.begin(), [](QChar C) {
            const char16_t U = C.unicode();
            return U >= u'A' && U <= u'Z' ? static_cast<char16_t>(U + (u'a' - u'A')) : U;
        });
    }
    QStringView View() const { return FOther.isNull() ? QStringView(FAscii.constData(), FAscii.size()) : FOther; }
    // Never 0, which marks a free slot.
    std::uint32_t Hash() const { return static_cast<std::uint32_t>(qHash(View())) | 1u; }

  private:
    QVarLengthArray<char16_t, 128> FAscii;
    QString FOther;
};

} // namespace

QStringView TChangeFileList::Name(const TItem& Item) const
{
    return QStringView(FNames.data() + Item.Offset, static_cast<qsizetype>(Item.Length));
}

TChangeRecord TChangeFileList::At(int Index) const
{
    const TItem& Item = FItems.at(static_cast<std::size_t>(Index));
    return TChangeRecord{Name(Item).toString(), static_cast<TWatchAction>(Item.Action)};
}

// Doubles the table, to at least 64 slots, and puts each used slot back by linear probing from its
// hash masked to the new size; the items and names are not touched.
void TChangeFileList::Grow()
{
    std::vector<TSlot> Old(std::max<std::size_t>(64, 2 * FFirst.size()), TSlot{0, 0});
    Old.swap(FFirst);
    const std::size_t Mask = FFirst.size() - 1;
    for (const TSlot& S : Old) {
        if (S.Hash != 0) {
            std::size_t I = S.Hash & Mask;
            while (FFirst[I].Hash != 0) {
                I = (I + 1) & Mask;
            }
            FFirst[I] = S;
        }
    }
}

bool TChangeFileList::Record(const QString& FileName, TWatchAction Action)
{
    const TFoldedName Key(FileName);
    const std::uint32_t Hash = Key.Hash();
    // Grows before probing, so that the table stays at most half full: with 64 slots and 32 first
    // occurrences, 2 × 33 = 66 > 64 makes it 128 slots; an empty table grows to 64 on the first
    // record.
    if (2 * (FFirstCount + 1) > FFirst.size()) {
        Grow();
    }
    const std::size_t Mask = FFirst.size() - 1;
    std::size_t I = Hash & Mask;
    // Probes from the hash's slot until a free one; an equal hash is confirmed by comparing the
    // folded names, since different names can share a hash.
    for (; FFirst[I].Hash != 0; I = (I + 1) & Mask) {
        if (FFirst[I].Hash != Hash) {
            continue;
        }
        const TItem& First = FItems[FFirst[I].Item];
        if (TFoldedName(Name(First)).View() == Key.View()) {
            if (static_cast<TWatchAction>(First.Action) == Action) {
                return false;
            }
            I = FFirst.size(); // known: recorded, but not indexed again
            break;
        }
    }
    TItem Item{};
    Item.Offset = FNames.size();
    Item.Action = static_cast<std::uint8_t>(Action);
    Item.Length = static_cast<std::uint32_t>(FileName.size());
    const auto* Chars = reinterpret_cast<const char16_t*>(FileName.utf16());
    FNames.insert(FNames.end(), Chars, Chars + FileName.size());
    // A name first recorded with another action is appended again, but its slot keeps pointing to
    // the first occurrence, so later reports are still compared with that first action.
    if (I < FFirst.size()) {
        FFirst[I] = TSlot{Hash, static_cast<std::uint32_t>(FItems.size())};
        ++FFirstCount;
    }
    FItems.push_back(Item);
    return true;
}

void TChangeFileList::Clear()
{
    // A backup start empties a list of any length: what it held goes back at once.
    std::vector<char16_t>().swap(FNames);
    std::vector<TItem>().swap(FItems);
    std::vector<TSlot>().swap(FFirst);
    FFirstCount = 0;
}

TMonTask::TMonTask(const QString& ADir)
    : Dir(ADir)
{}

TMonTask::~TMonTask()
{
    DirWatch.reset();
    KsHandle.Close();
}

} // namespace ksmon
