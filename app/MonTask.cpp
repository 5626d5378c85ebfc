#include "app/MonTask.h"

namespace ksmon
{

bool TChangeFileList::Record(const QString& FileName, TWatchAction Action)
{
    const QString Key = FileName.toCaseFolded();
    const auto Found = FFirst.constFind(Key);
    if (Found != FFirst.constEnd()) {
        if (*Found == Action) {
            return false;
        }
    } else {
        FFirst.insert(Key, Action);
    }
    FItems.push_back(TChangeRecord{FileName, Action});
    return true;
}

void TChangeFileList::Clear()
{
    FItems.clear();
    FItems.shrink_to_fit();
    FFirst.clear();
    FFirst.squeeze();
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
