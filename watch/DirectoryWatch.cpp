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
#include <utility>
#include <vector>

namespace ksmon
{

namespace
{

constexpr int MaxBufferUnits = 1 << 16; // 34 MiB per read is more than the kernel queue ever holds

// A posted event crosses threads through Qt's own locks, which ThreadSanitizer cannot see in a Qt not built for
// it: the hand-over is told to it, so that what the worker wrote into the event counts as seen by the receiver.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* Addr); // NOLINT(bugprone-reserved-identifier)
extern "C" void __tsan_release(void* Addr); // NOLINT(bugprone-reserved-identifier)
void HandOver(QEvent* E)
{
    __tsan_release(E);
}
void TakeOver(QEvent* E)
{
    __tsan_acquire(E);
}
#else
void HandOver(QEvent*) {}
void TakeOver(QEvent*) {}
#endif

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
    // Also an event dropped undelivered is freed on the receiver's thread.
    ~TDirWatchEvent() override { TakeOver(this); }
    TDirWatchEvent(const TDirWatchEvent&) = delete;
    TDirWatchEvent& operator=(const TDirWatchEvent&) = delete;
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
        TakeOver(E);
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

// The worker new watchers attach to; GUI thread only.
TDirWatchThread* CurrentWorker = nullptr;

} // namespace

struct TDirWatchThread::TAttachment
{
    std::unique_ptr<TInotifyReader> Reader;
    QObject* Receiver;
    int GatherMs;
};

TDirWatchThread::TDirWatchThread(std::unique_ptr<TInotifyInstance> Instance)
    : FInstance(std::move(Instance))
    , FEndHook(EndHook())
{}

TDirWatchThread::~TDirWatchThread()
{
    // The readers go before the instance they read from.
    FAttachments.clear();
}

void TDirWatchThread::SetEndHookForTesting(std::function<void()> Hook)
{
    EndHook() = std::move(Hook);
}

TDirWatchThread* TDirWatchThread::Shared(TInotifyOpenError& Error)
{
    if (CurrentWorker != nullptr && !CurrentWorker->FFailed) {
        return CurrentWorker;
    }
    // A worker that failed stays with the watchers it had until they stop; new ones get a new worker.
    std::unique_ptr<TInotifyInstance> Instance = TInotifyInstance::Open(Error);
    if (!Instance) {
        return nullptr;
    }
    CurrentWorker = new TDirWatchThread(std::move(Instance));
    return CurrentWorker;
}

TInotifyReader* TDirWatchThread::Attach(const TDirectoryWatch& Watch, QObject* Receiver, TInotifyOpenError& Error)
{
    TInotifyReader::TSettings Settings;
    Settings.Directory = Watch.FDirectory;
    Settings.Options = Watch.FWatchOptions;
    Settings.WatchSubTree = Watch.FWatchSubTree;
    const int GatherMs = std::max(0, Watch.GatherIntervalMs);
    TInotifyReader* Reader = nullptr;
    {
        const std::lock_guard<std::mutex> Lock(FLock);
        std::unique_ptr<TInotifyReader> Opened = TInotifyReader::Open(*FInstance, Settings, Error);
        if (!Opened) {
            return nullptr;
        }
        FInstance->ReserveReadBuffer(static_cast<std::size_t>(std::clamp(Watch.BufferSize, 1, MaxBufferUnits)) *
                                     TDirectoryWatch::RecordUnit);
        if (FFailed) {
            // The worker failed since it was handed out: the watcher hears so, as the others on it did.
            Opened->Fail(FFailCode);
        }
        Reader = Opened.get();
        FAttachments.push_back(TAttachment{std::move(Opened), Receiver, GatherMs});
        FGatherMs = std::max(FGatherMs, GatherMs);
        // What the start met below the folder comes first.
        PostRecords();
    }
    if (!FStarted) {
        FStarted = true;
        start();
    }
    return Reader;
}

void TDirWatchThread::Detach(TDirWatchThread* Worker, TInotifyReader* Reader, int StopWaitMs)
{
    {
        const std::lock_guard<std::mutex> Lock(Worker->FLock);
        auto& All = Worker->FAttachments;
        All.erase(
            std::remove_if(All.begin(), All.end(), [Reader](const TAttachment& A) { return A.Reader.get() == Reader; }),
            All.end());
        Worker->FGatherMs = 0;
        for (const TAttachment& A : All) {
            Worker->FGatherMs = std::max(Worker->FGatherMs, A.GatherMs);
        }
        if (!All.empty()) {
            return;
        }
    }
    if (CurrentWorker == Worker) {
        CurrentWorker = nullptr;
    }
    if (!Worker->FStarted) {
        delete Worker;
        return;
    }
    Worker->FInstance->Abort();
    Worker->wait(QDeadlineTimer(std::max(0, StopWaitMs)));
    // Killing a thread could leave a lock held; one that has not ended is left to end by itself instead, and is
    // freed on this thread once it has finished (QThread waits in its destructor for a thread that is finishing).
    // The connection stands before LeaveToEnd(), which a worker that is past its loop refuses: then it is ours.
    const QMetaObject::Connection Free = QObject::connect(Worker, &QThread::finished, Worker, &QObject::deleteLater);
    if (!Worker->LeaveToEnd()) {
        QObject::disconnect(Free);
        Worker->wait();
        delete Worker; // a deletion it may have posted goes with it
    }
}

void TDirWatchThread::PostRecords()
{
    for (TAttachment& A : FAttachments) {
        if (!A.Reader->HasRecords()) {
            continue;
        }
        std::vector<TInotifyRecord> Records;
        A.Reader->TakeRecords(Records);
        try {
            auto Ev = std::make_unique<TDirWatchEvent>(std::move(Records));
            HandOver(Ev.get());
            QCoreApplication::postEvent(A.Receiver, Ev.release());
        } catch (...) {
            // Out of memory for the event: this read is lost for the watcher, the next one may fare better.
        }
    }
}

void TDirWatchThread::PostFailure(const TDirWatchError& Failure)
{
    for (TAttachment& A : FAttachments) {
        if (A.Reader->Ended()) {
            continue;
        }
        try {
            auto Ev = std::make_unique<TDirWatchEvent>(Failure);
            HandOver(Ev.get());
            QCoreApplication::postEvent(A.Receiver, Ev.release());
        } catch (...) {
            // Out of memory for the event: the watcher goes on without hearing of it.
        }
    }
}

void TDirWatchThread::run()
{
    bool Gathering = false;
    int GatherMs = 0;
    for (;;) {
        int ErrorCode = 0;
        const TInotifyInstance::TWait Waited = FInstance->Wait(Gathering, GatherMs, ErrorCode);
        if (Waited == TInotifyInstance::TWait::wtAborted) {
            break;
        }
        const std::lock_guard<std::mutex> Lock(FLock);
        bool Failed = Waited == TInotifyInstance::TWait::wtFailed;
        std::optional<TDirWatchError> Failure;
        try {
            if (!Failed && Waited == TInotifyInstance::TWait::wtReady) {
                Failed = !FInstance->Read(ErrorCode);
            }
            Gathering = FInstance->EndRound();
        } catch (const std::bad_alloc& E) {
            Failure = TDirWatchError{ENOMEM, QString::fromUtf8(E.what())};
        } catch (const std::exception& E) {
            Failure = TDirWatchError{errno, QString::fromUtf8(E.what())};
        }
        if (Failed) {
            // The instance can read no more: every watcher on it hears so, and the next to start gets a new one.
            for (TAttachment& A : FAttachments) {
                A.Reader->Fail(ErrorCode);
            }
            FFailCode = ErrorCode;
            FFailed = true;
        }
        // What the read brought before it failed comes first; the failure follows in an event of its own.
        PostRecords();
        if (Failure) {
            PostFailure(*Failure);
        }
        GatherMs = FGatherMs;
        if (Failed) {
            break;
        }
    }
    if (FEndHook) {
        FEndHook();
    }
    // From here the last Stop joins and frees this object itself. A worker it gave up on is freed on the GUI
    // thread once it has finished, never from here: the object must outlive this function.
    int Expected = tsRunning;
    FEndState.compare_exchange_strong(Expected, tsEnded);
}

bool TDirWatchThread::LeaveToEnd()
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
    TInotifyOpenError Error;
    TDirWatchThread* Worker = TDirWatchThread::Shared(Error);
    TInotifyReader* Reader = Worker != nullptr ? Worker->Attach(*this, FReceiver, Error) : nullptr;
    if (Reader == nullptr) {
        if (Worker != nullptr) {
            TDirWatchThread::Detach(Worker, nullptr, StopWaitMs);
        }
        throw EDirWatchError(DirWatchOpenErrorMessage(FDirectory, Error));
    }
    FEnded = false;
    FWatchThread = Worker;
    FReader = Reader;
    Change();
}

void TDirectoryWatch::Stop()
{
    if (!Running()) {
        return;
    }
    // What was posted before is still delivered; nothing is posted after this.
    TDirWatchThread::Detach(std::exchange(FWatchThread, nullptr), std::exchange(FReader, nullptr), StopWaitMs);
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
