#include "watch/DirectoryWatch.h"

#include "platform/InotifyReader.h"
#include "watch/WatchMessages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

namespace ksmon
{

namespace
{

constexpr int MaxBufferUnits = 1 << 16; // 34 MiB per read is more than the kernel queue ever holds

QEvent::Type DirWatchEventType()
{
    static const auto Type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return Type;
}

// The records of one read of the worker, in order, or the failure that ended a read. Dropping the event (its
// receiver is gone) frees them.
class TDirWatchEvent final : public QEvent
{
  public:
    explicit TDirWatchEvent(std::vector<TInotifyRecord> ARecords)
        : QEvent(DirWatchEventType())
        , Records(std::move(ARecords))
    {}
    explicit TDirWatchEvent(TDirWatchError AFailure)
        : QEvent(DirWatchEventType())
        , Failure(std::move(AFailure))
    {}
    std::vector<TInotifyRecord> Records;
    std::optional<TDirWatchError> Failure;
};

// A value of blanks and control characters alone names no folder anybody means.
bool NamesNoFolder(const QString& S)
{
    return std::all_of(S.cbegin(), S.cend(),
                       [](QChar C) { return C.unicode() <= 0x20 || C.category() == QChar::Other_Control; });
}

} // namespace

// What the worker may reach of the GUI side: the receiver, behind a lock, so that a worker that was left to
// end by itself can never post to a receiver that is gone.
struct TDirWatchChannel
{
    explicit TDirWatchChannel(QObject* AReceiver)
        : Receiver(AReceiver)
    {}
    // Records or a failure: what one event carries.
    template <typename T> void Post(T&& Contents)
    {
        auto Ev = std::make_unique<TDirWatchEvent>(std::forward<T>(Contents));
        const std::lock_guard<std::mutex> Lock(M);
        if (Receiver != nullptr) {
            QCoreApplication::postEvent(Receiver, Ev.release());
        }
    }
    void Close()
    {
        const std::lock_guard<std::mutex> Lock(M);
        Receiver = nullptr;
    }

    std::mutex M;
    QObject* Receiver;
};

// Lives on the GUI thread in place of a hidden window: turns the worker's posted records into callbacks.
class TDirWatchReceiver final : public QObject
{
  public:
    explicit TDirWatchReceiver(TDirectoryWatch* AOwner)
        : FOwner(AOwner)
    {}

    // Called by the owner's destructor. While a callback of ours is on the stack, deletion waits for the event
    // loop.
    void Release()
    {
        FOwner = nullptr;
        if (FDepth > 0) {
            deleteLater();
        } else {
            delete this;
        }
    }

    bool event(QEvent* E) override
    {
        if (E->type() != DirWatchEventType()) {
            return QObject::event(E);
        }
        auto* Ev = static_cast<TDirWatchEvent*>(E);
        auto& Records = Ev->Records;
        ++FDepth;
        std::size_t I = 0;
        try {
            for (; I < Records.size() && FOwner != nullptr; ++I) {
                const TInotifyRecord& R = Records[I];
                if (R.IsError) {
                    const TDirWatchError Error = DirWatchErrorFor(R);
                    FOwner->FEnded = FOwner->FEnded || ErrorEndsWatching(R.Error);
                    FOwner->DeliverError(Error.Code, Error.Message);
                } else {
                    FOwner->Notify(R.Action, R.Path);
                }
            }
            if (Ev->Failure && FOwner != nullptr) {
                FOwner->FEnded = true;
                FOwner->DeliverError(Ev->Failure->Code, Ev->Failure->Message);
            }
        } catch (...) {
            --FDepth;
            // The rest of the read still comes, ahead of anything posted later, after the error was shown.
            if (FOwner != nullptr && I + 1 < Records.size()) {
                std::vector<TInotifyRecord> Rest(std::make_move_iterator(Records.begin() + static_cast<long>(I) + 1),
                                                 std::make_move_iterator(Records.end()));
                QCoreApplication::postEvent(this, new TDirWatchEvent(std::move(Rest)), Qt::HighEventPriority);
            }
            throw;
        }
        --FDepth;
        return true;
    }

  private:
    TDirectoryWatch* FOwner;
    int FDepth = 0;
};

// ---- TDirWatchThread ------------------------------------------------------------------------------------------

namespace
{
enum TThreadState : int
{
    tsRunning,
    tsEnded,
    tsDetached
};

std::function<void()>& EndHook()
{
    static std::function<void()> Hook;
    return Hook;
}

} // namespace

TDirWatchThread::TDirWatchThread(std::unique_ptr<TInotifyReader> Reader, std::shared_ptr<TDirWatchChannel> Channel)
    : FReader(std::move(Reader))
    , FChannel(std::move(Channel))
    , FEndHook(EndHook())
{}

void TDirWatchThread::SetEndHookForTesting(std::function<void()> Hook)
{
    EndHook() = std::move(Hook);
}

TDirWatchThread::~TDirWatchThread() = default;

void TDirWatchThread::Abort()
{
    FReader->Abort();
}

void TDirWatchThread::run()
{
    bool Go = true;
    while (Go) {
        std::vector<TInotifyRecord> Records;
        std::optional<TDirWatchError> Failure;
        try {
            Go = FReader->Next(Records);
        } catch (const std::bad_alloc& E) {
            Failure = TDirWatchError{ENOMEM, QString::fromUtf8(E.what())};
        } catch (const std::exception& E) {
            Failure = TDirWatchError{errno, QString::fromUtf8(E.what())};
        }
        // What the read brought before it failed comes first; the failure follows in an event of its own.
        try {
            if (!Records.empty()) {
                FChannel->Post(std::move(Records));
            }
            if (Failure) {
                FChannel->Post(std::move(*Failure));
            }
        } catch (...) {
            // Out of memory for the event: this read is lost, the next one may fare better.
        }
    }
    if (FEndHook) {
        FEndHook();
    }
    // From here Stop joins and frees this object itself. A worker Stop gave up on is freed on the GUI thread once
    // it has finished, never from here: the object must outlive this function.
    int Expected = tsRunning;
    FEndState.compare_exchange_strong(Expected, tsEnded);
}

bool TDirWatchThread::Detach()
{
    int Expected = tsRunning;
    return FEndState.compare_exchange_strong(Expected, tsDetached);
}

// ---- TDirectoryWatch ------------------------------------------------------------------------------------------

TDirectoryWatch::TDirectoryWatch(int AId)
    : FId(AId)
    , FReceiver(new TDirWatchReceiver(this))
{}

TDirectoryWatch::~TDirectoryWatch()
{
    Stop();
    FReceiver->Release();
}

void TDirectoryWatch::Start()
{
    if (NamesNoFolder(FDirectory)) {
        throw EDirWatchError(QStringLiteral("Please specify a directory to watch"));
    }
    if (Running()) {
        return;
    }
    TInotifyReader::TSettings Settings;
    Settings.Directory = FDirectory;
    Settings.Options = FWatchOptions;
    Settings.WatchSubTree = FWatchSubTree;
    Settings.ReadBufferBytes = std::clamp(BufferSize, 1, MaxBufferUnits) * RecordUnit;
    Settings.GatherMs = std::max(0, GatherIntervalMs);
    TInotifyOpenError Error;
    std::unique_ptr<TInotifyReader> Reader = TInotifyReader::Open(Settings, Error);
    if (!Reader) {
        throw EDirWatchError(DirWatchOpenErrorMessage(FDirectory, Error));
    }
    FChannel = std::make_shared<TDirWatchChannel>(FReceiver);
    FEnded = false;
    FWatchThread = std::make_unique<TDirWatchThread>(std::move(Reader), FChannel);
    FWatchThread->start();
    Change();
}

void TDirectoryWatch::Stop()
{
    if (!Running()) {
        return;
    }
    FWatchThread->Abort();
    FWatchThread->wait(QDeadlineTimer(std::max(0, StopWaitMs)));
    // Killing a thread could leave a lock held; one that has not ended is left to end by itself instead, and is
    // freed on this thread once it has finished (QThread waits in its destructor for a thread that is finishing).
    // The connection stands before Detach(), which a worker that is past its loop refuses: then it is ours.
    TDirWatchThread* Thread = FWatchThread.get();
    const QMetaObject::Connection Free = QObject::connect(Thread, &QThread::finished, Thread, &QObject::deleteLater);
    if (Thread->Detach()) {
        FWatchThread.release(); // NOLINT(bugprone-unused-return-value)
    } else {
        QObject::disconnect(Free);
        FWatchThread->wait();
        FWatchThread.reset(); // a deletion it may have posted goes with it
    }
    // What the worker read before it ended is still delivered; a worker left behind posts nothing more.
    FChannel->Close();
    FChannel.reset();
    Change();
}

void TDirectoryWatch::Restart()
{
    if (Running()) {
        Stop();
        Start();
    }
}

template <typename T> void TDirectoryWatch::Assign(T& Field, const T& Value)
{
    if (Field == Value) {
        return;
    }
    Field = Value;
    Restart();
    Change();
}

void TDirectoryWatch::SetDirectory(const QString& Value)
{
    // File names on Linux are taken as they are: another letter case, or a blank at either end, is another
    // directory.
    Assign(FDirectory, Value);
}

void TDirectoryWatch::SetWatchSubTree(bool Value)
{
    Assign(FWatchSubTree, Value);
}

void TDirectoryWatch::SetWatchOptions(TWatchOptions Value)
{
    Assign(FWatchOptions, Value);
}

void TDirectoryWatch::SetWatchActions(TWatchActions Value)
{
    Assign(FWatchActions, Value);
}

void TDirectoryWatch::Change()
{
    if (OnChange) {
        OnChange(this);
    }
}

void TDirectoryWatch::Notify(TWatchAction Action, const QString& FileName)
{
    if (OnNotify && FWatchActions.Contains(Action)) {
        OnNotify(this, FId, Action, FileName);
    }
}

void TDirectoryWatch::DeliverError(int Code, const QString& Text)
{
    if (OnError) {
        OnError(this, Code, Text);
    }
}

} // namespace ksmon
