#pragma once

#include <QString>

#include <stdexcept>

namespace ksmon
{

// Base of every exception the program raises. what() is the UTF-8 form of the message; Message() keeps the
// original text, so nothing is lost for characters outside Latin-1.
class EKsError : public std::runtime_error
{
  public:
    explicit EKsError(const QString& Msg)
        : std::runtime_error(Msg.toStdString())
        , FMessage(Msg)
    {}
    const QString& Message() const noexcept { return FMessage; }

  private:
    QString FMessage;
};

} // namespace ksmon
