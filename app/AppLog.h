#pragma once

#include <QLoggingCategory>

// The application folder's one logging category, for what the program cannot show in a window (settings that
// could not be saved while the session ends).
Q_DECLARE_LOGGING_CATEGORY(lcApp)
