#pragma once

#include "core/Errors.h"
#include "core/WatchKinds.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace ksmon
{

class TInotifyReader;
class TDirectoryWatch;
class TDirWatchReceiver;
struct TDirWatchChannel;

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

// The worker of one running watcher: reads the directory's changes and posts them, in order, to the watcher's
// receiver on the GUI thread. Created and stopped by TDirectoryWatch only.
class TDirWatchThread final : public QThread
{
  public:
    TDirWatchThread(std::unique_ptr<TInotifyReader> Reader, std::shared_ptr<TDirWatchChannel> Channel);
    ~TDirWatchThread() override;
    // Wakes the worker; it ends at once. Any thread.
    void Abort();
    // Leaves a worker that has not ended to end by itself; it is freed on the GUI thread once it has finished.
    // False when it has just ended, so the caller still owns it.
    bool Detach();

    // Test hook: runs on each worker started from now on, once it has left its loop and before it ends, so that
    // a test can hold a worker past the stop limit. An empty hook removes it.
    static void SetEndHookForTesting(std::function<void()> Hook);

  protected:
    void run() override;

  private:
    std::unique_ptr<TInotifyReader> FReader;
    std::shared_ptr<TDirWatchChannel> FChannel;
    std::function<void()> FEndHook;
    std::atomic<int> FEndState{0};
};

// Watches one directory (and by default its subfolders) and reports each change through OnNotify, errors
// through OnError and every change of state or setting through OnChange. Lives on the GUI thread: create,
// use and destroy it there; every callback runs there, in the order the changes happened.
class TDirectoryWatch
{
  public:
    // Records of one read of this size in 532-byte units; the default is 32.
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
    // under a burst; the first change after a quiet spell is never held back). Read at the next start.
    int GatherIntervalMs = 5;
    // How long Stop waits for the worker; one that has not ended by then is left to end by itself.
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
    void Restart();
    // Stores a changed setting, restarts a running watch so that it takes effect, and tells OnChange.
    template <typename T> void Assign(T& Field, const T& Value);
    void DeliverError(int Code, const QString& Text);

    TWatchOptions FWatchOptions = AllWatchOptions;
    TWatchActions FWatchActions = AllWatchActions;
    bool FWatchSubTree = true;
    std::unique_ptr<TDirWatchThread> FWatchThread;
    std::shared_ptr<TDirWatchChannel> FChannel;
    int FId;
    TDirWatchReceiver* FReceiver;
    QString FDirectory;
};

} // namespace ksmon
