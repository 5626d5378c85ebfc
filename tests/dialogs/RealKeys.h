#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

// A key press as an X server delivers it: with the text the key types ("\r" for Enter, "\x1b" for Escape, the
// character itself for a letter), which QTest::keyClick leaves empty for many keys.
inline void SendKey(QWidget* Target, int Key, const QString& Text, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
{
    QKeyEvent Press(QEvent::KeyPress, Key, Modifiers, Text);
    QApplication::sendEvent(Target, &Press);
    QKeyEvent Release(QEvent::KeyRelease, Key, Modifiers, Text);
    QApplication::sendEvent(Target, &Release);
}
