#pragma once

#include "core/Errors.h"
#include "core/WatchKinds.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ksmon
{

class TInotifyInstance;
class TInotifyReader;
class TDirectoryWatch;
class TDirWatchReceiver;
struct TDirWatchError;
struct TInotifyOpenError;

// The code OnError gives when changes were lost because too many came at once; watching goes on.
inline constexpr int WatchOverflowCode = 1022;

// Callbacks, single subscriber each, the watcher first; an empty one is skipped.
using TFileChangeNotifyEvent =
    std::function<void(TDirectoryWatch* Sender, int ChgNotId, TWatchAction Action, const QString& FileName)>;
using TOnError = std::function<void(TDirectoryWatch* Sender, int ErrorCode, const QString& ErrorMessage)>;
using TDirWatchChangeEvent = std::function<void(TDirectoryWatch* Sender)>;

// Raised by TDirectoryWatch::Start.
class EDirWatchError : public EKsError
{
  public:
    using EKsError::EKsError;
};

// The one worker that the running watchers of this process share, with its one inotify instance: it reads the
// changes of every watched directory and posts each watcher's records, in order, to that watcher's receiver on
// the GUI thread. The first watcher to start makes it; the last to stop ends it. Used by TDirectoryWatch only;
// every call but SetEndHookForTesting on the GUI thread.
class TDirWatchThread final : public QThread
{
  public:
    ~TDirWatchThread() override;

    // The worker to attach to: the one running, or a new one. Null, with Error, when no inotify instance can be
    // made.
    static TDirWatchThread* Shared(TInotifyOpenError& Error);
    // Watches Watch's directory with Watch's settings; Receiver gets its records as posted events from now on.
    // Null, with Error, when the directory cannot be watched.
    TInotifyReader* Attach(const TDirectoryWatch& Watch, QObject* Receiver, TInotifyOpenError& Error);
    // Nothing more is posted for Reader (null: an attachment that failed) once this returns. The last one to
    // leave ends Worker: it waits StopWaitMs for it; one that has not ended by then is left to end by itself and
    // is freed on this thread once it has finished.
    static void Detach(TDirWatchThread* Worker, TInotifyReader* Reader, int StopWaitMs);

    // Test hook: runs on each worker started from now on, once it has left its loop and before it ends, so that
    // a test can hold a worker past the stop limit. An empty hook removes it.
    static void SetEndHookForTesting(std::function<void()> Hook);

  protected:
    void run() override;

  private:
    struct TAttachment;

    explicit TDirWatchThread(std::unique_ptr<TInotifyInstance> Instance);
    // Hands each watcher what its reader gathered; with the lock held.
    void PostRecords();
    // Tells every watcher still watching of a failure that concerns them all; with the lock held.
    void PostFailure(const TDirWatchError& Failure);
    // False when the worker has just ended, so the caller still owns it.
    bool LeaveToEnd();

    std::mutex FLock;
    std::unique_ptr<TInotifyInstance> FInstance;
    std::vector<TAttachment> FAttachments;
    // The longest gathering time of the watchers attached, read by the worker at each round.
    int FGatherMs = 0;
    bool FStarted = false;
    // Reading failed (FFailCode the errno, with the lock held): the worker has ended, and the next watcher to
    // start makes a new one.
    std::atomic<bool> FFailed{false};
    int FFailCode = 0;
    std::function<void()> FEndHook;
    std::atomic<int> FEndState{0};
};

// Watches one directory (and by default its subfolders) and reports each change through OnNotify, errors
// through OnError and every change of state or setting through OnChange. Lives on the GUI thread: create,
// use and destroy it there; every callback runs there, in the order the changes happened. All running watchers
// share one inotify instance and one worker thread; each still starts, stops and fails on its own.
class TDirectoryWatch
{
  public:
    // Records of one read of this size in 532-byte units; the default is 32. The shared worker reads as much as
    // the running watcher that asks for most.
    static constexpr int RecordUnit = 532;

    explicit TDirectoryWatch(int AId);
    virtual ~TDirectoryWatch();
    TDirectoryWatch(const TDirectoryWatch&) = delete;
    TDirectoryWatch& operator=(const TDirectoryWatch&) = delete;

    void Start();
    void Stop();
    bool Running() const { return FWatchThread != nullptr; }
    // Watching has ended after an error (the folder went away, its file system was unmounted, reading failed):
    // nothing more comes until the next Start.
    bool Ended() const { return FEnded; }

    int Id() const { return FId; }
    const QString& Directory() const { return FDirectory; }
    void SetDirectory(const QString& Value);
    bool WatchSubTree() const { return FWatchSubTree; }
    void SetWatchSubTree(bool Value);
    TWatchOptions WatchOptions() const { return FWatchOptions; }
    void SetWatchOptions(TWatchOptions Value);
    TWatchActions WatchActions() const { return FWatchActions; }
    void SetWatchActions(TWatchActions Value);
    // Read at the next start.
    int BufferSize = 32;
    // After a read that found changes, further changes gather this long before the next read (fewer wake-ups
    // under a burst; the first change after a quiet spell is never held back), and a writer that keeps a file open
    // is reported once it has been quiet this long. The shared worker gathers as long as the running watcher that
    // asks for most. Read at the next start.
    int GatherIntervalMs = 5;
    // How long the Stop of the last running watcher waits for the worker to end; one that has not ended by then is
    // left to end by itself.
    int StopWaitMs = 3000;

    TFileChangeNotifyEvent OnNotify;
    TDirWatchChangeEvent OnChange;
    TOnError OnError;

  protected:
    virtual void Change();
    virtual void Notify(TWatchAction Action, const QString& FileName);

  private:
    bool FEnded = false;
    friend class TDirWatchReceiver;
    friend class TDirWatchThread;
    void Restart();
    // Stores a changed setting, restarts a running watch so that it takes effect, and tells OnChange.
    template <typename T> void Assign(T& Field, const T& Value);
    void DeliverError(int Code, const QString& Text);

    TWatchOptions FWatchOptions = AllWatchOptions;
    TWatchActions FWatchActions = AllWatchActions;
    bool FWatchSubTree = true;
    // The shared worker and this watcher's reader on it, while running.
    TDirWatchThread* FWatchThread = nullptr;
    TInotifyReader* FReader = nullptr;
    int FId;
    TDirWatchReceiver* FReceiver;
    QString FDirectory;
};

} // namespace ksmon
