#include "platform/InotifyReader.h"

#include <QTest>

#include <sys/inotify.h>

using namespace ksmon;

Q_DECLARE_METATYPE(ksmon::TWatchOptions)
Q_DECLARE_METATYPE(std::optional<ksmon::TWatchAction>)

namespace QTest
{
// A failed comparison names the action's ordinal.
template <> char* toString(const std::optional<ksmon::TWatchAction>& Action)
{
    return qstrdup(Action ? QByteArray::number(static_cast<int>(*Action)).prepend("action ").constData() : "none");
}
} // namespace QTest

namespace
{

using O = TWatchOption;

constexpr TWatchOptions All = AllWatchOptions;

TWatchOptions AllBut(TWatchOption Left)
{
    TWatchOptions S = All;
    S.Exclude(Left);
    return S;
}

using TMaybeAction = std::optional<TWatchAction>;
constexpr TMaybeAction Added{TWatchAction::waAdded};
constexpr TMaybeAction Removed{TWatchAction::waRemoved};
constexpr TMaybeAction Modified{TWatchAction::waModified};
constexpr TMaybeAction RenamedOld{TWatchAction::waRenamedOld};
constexpr TMaybeAction RenamedNew{TWatchAction::waRenamedNew};
constexpr TMaybeAction NoAction;

} // namespace

class TestInotifyReader final : public QObject
{
    Q_OBJECT

  private slots:
    void actionForMask_data();
    void actionForMask();
    void maskForOptions_data();
    void maskForOptions();
};

void TestInotifyReader::actionForMask_data()
{
    QTest::addColumn<uint>("mask");
    QTest::addColumn<TWatchOptions>("options");
    QTest::addColumn<TMaybeAction>("action");
    QTest::newRow("file created") << uint(IN_CREATE) << All << Added;
    QTest::newRow("file deleted") << uint(IN_DELETE) << All << Removed;
    QTest::newRow("file moved from") << uint(IN_MOVED_FROM) << All << RenamedOld;
    QTest::newRow("file moved to") << uint(IN_MOVED_TO) << All << RenamedNew;
    QTest::newRow("file created, dir names only") << uint(IN_CREATE) << TWatchOptions{O::woDirName} << NoAction;
    QTest::newRow("dir created, dir names") << uint(IN_CREATE | IN_ISDIR) << TWatchOptions{O::woDirName} << Added;
    QTest::newRow("dir created, file names only")
        << uint(IN_CREATE | IN_ISDIR) << TWatchOptions{O::woFileName} << NoAction;
    QTest::newRow("dir deleted, file names only")
        << uint(IN_DELETE | IN_ISDIR) << TWatchOptions{O::woFileName} << NoAction;
    QTest::newRow("write, size") << uint(IN_MODIFY) << TWatchOptions{O::woSize} << Modified;
    QTest::newRow("close write, last write") << uint(IN_CLOSE_WRITE) << TWatchOptions{O::woLastWrite} << Modified;
    QTest::newRow("write, names only") << uint(IN_MODIFY) << TWatchOptions{O::woFileName, O::woDirName} << NoAction;
    QTest::newRow("attrib, attributes") << uint(IN_ATTRIB) << TWatchOptions{O::woAttributes} << Modified;
    QTest::newRow("attrib, security") << uint(IN_ATTRIB) << TWatchOptions{O::woSecurity} << Modified;
    QTest::newRow("attrib, creation") << uint(IN_ATTRIB) << TWatchOptions{O::woCreation} << Modified;
    QTest::newRow("attrib of dir") << uint(IN_ATTRIB | IN_ISDIR) << TWatchOptions{O::woAttributes} << Modified;
    QTest::newRow("attrib, write options") << uint(IN_ATTRIB) << TWatchOptions{O::woSize, O::woLastWrite} << NoAction;
    QTest::newRow("read, last access") << uint(IN_ACCESS) << TWatchOptions{O::woLastAccess} << Modified;
    QTest::newRow("read, no last access") << uint(IN_ACCESS) << AllBut(O::woLastAccess) << NoAction;
    QTest::newRow("dir listed") << uint(IN_ACCESS | IN_ISDIR) << All << NoAction;
    QTest::newRow("open only") << uint(IN_OPEN) << All << NoAction;
}

void TestInotifyReader::actionForMask()
{
    QFETCH(uint, mask);
    QFETCH(TWatchOptions, options);
    QFETCH(TMaybeAction, action);
    QCOMPARE(InotifyActionForMask(mask, options), action);
}

void TestInotifyReader::maskForOptions_data()
{
    QTest::addColumn<TWatchOptions>("options");
    QTest::addColumn<bool>("subTree");
    QTest::addColumn<uint>("wanted");
    QTest::addColumn<uint>("unwanted");
    const uint Names = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    const uint Self = IN_DELETE_SELF | IN_MOVE_SELF;
    QTest::newRow("all") << All << true << (Names | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_ACCESS | Self) << 0u;
    QTest::newRow("file names") << TWatchOptions{O::woFileName} << false << (Names | Self)
                                << uint(IN_MODIFY | IN_ATTRIB | IN_ACCESS);
    // Last-write times follow the folder's names (its subfolders) and status changes (a time set by touch).
    QTest::newRow("last write") << TWatchOptions{O::woLastWrite} << false
                                << (Names | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB) << uint(IN_ACCESS);
    QTest::newRow("size") << TWatchOptions{O::woSize} << false << uint(IN_MODIFY | IN_CLOSE_WRITE) << uint(IN_ATTRIB);
    QTest::newRow("security") << TWatchOptions{O::woSecurity} << false << uint(IN_ATTRIB) << uint(IN_MODIFY);
    QTest::newRow("last access") << TWatchOptions{O::woLastAccess} << false << uint(IN_ACCESS) << uint(IN_ATTRIB);
    // Folders made later need their watch even when no name change is reported.
    QTest::newRow("subtree follows folders") << TWatchOptions{O::woSize} << true << Names << uint(IN_ACCESS);
    QTest::newRow("nothing") << TWatchOptions{} << false << Self << (Names | IN_MODIFY | IN_ATTRIB | IN_ACCESS);
}

void TestInotifyReader::maskForOptions()
{
    QFETCH(TWatchOptions, options);
    QFETCH(bool, subTree);
    QFETCH(uint, wanted);
    QFETCH(uint, unwanted);
    const std::uint32_t Mask = InotifyMaskForOptions(options, subTree);
    QCOMPARE(Mask & wanted, wanted);
    QCOMPARE(Mask & unwanted, 0u);
}

QTEST_GUILESS_MAIN(TestInotifyReader)
#include "TestInotifyReader.moc"
