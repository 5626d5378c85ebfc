#pragma once

#include <QApplication>
#include <QDialog>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

// Answers the next dialog that becomes visible (modal or not): polls every 10 ms until a visible QDialog is found,
// then calls Action with it once. Ran() tells afterwards whether the action was reached, so a test can assert that
// the dialog it meant to drive really appeared.
class TModalDriver final : public QObject
{
  public:
    explicit TModalDriver(std::function<void(QDialog*)> Action)
        : FAction(std::move(Action))
    {
        FTimer.setInterval(10);
        connect(&FTimer, &QTimer::timeout, this, &TModalDriver::Poll);
        FTimer.start();
    }
    // Answers the first visible dialog of that object name, also one that opens from within another modal dialog.
    TModalDriver(const QString& Name, std::function<void(QDialog*)> Action)
        : TModalDriver(std::move(Action))
    {
        FName = Name;
    }

    bool Ran() const { return FRan; }

  private:
    void Poll()
    {
        QWidget* W = FName.isEmpty() ? QApplication::activeModalWidget() : nullptr;
        if (!W) {
            for (QWidget* Top : QApplication::topLevelWidgets()) {
                if (qobject_cast<QDialog*>(Top) && Top->isVisible() &&
                    (FName.isEmpty() || Top->objectName() == FName)) {
                    W = Top;
                    break;
                }
            }
        }
        auto* Dlg = qobject_cast<QDialog*>(W);
        if (!Dlg || !Dlg->isVisible()) {
            return;
        }
        FTimer.stop();
        FRan = true;
        FAction(Dlg);
    }

    QString FName;
    std::function<void(QDialog*)> FAction;
    QTimer FTimer;
    bool FRan = false;
};
