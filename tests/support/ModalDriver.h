#pragma once

#include <QApplication>
#include <QDialog>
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

    bool Ran() const { return FRan; }

  private:
    void Poll()
    {
        QWidget* W = QApplication::activeModalWidget();
        if (!W) {
            for (QWidget* Top : QApplication::topLevelWidgets()) {
                if (qobject_cast<QDialog*>(Top) && Top->isVisible()) {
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

    std::function<void(QDialog*)> FAction;
    QTimer FTimer;
    bool FRan = false;
};
