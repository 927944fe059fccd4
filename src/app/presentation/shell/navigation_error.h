#pragma once

#include <QString>
#include <stdexcept>

// A screen asked for a navigation its place does not allow (a dialog that needs a page).
class NavigationError : public std::logic_error {
public:
    explicit NavigationError(const QString& message)
        : std::logic_error(message.toStdString())
        , m_message(message) {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};
