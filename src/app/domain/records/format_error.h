#pragma once

#include <QString>
#include <stdexcept>

// A backend or user document that does not have the shape the program relies on.
// The message is a short fixed text ("Contrat financier invalide", "invalid_release").
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};

// A value of the wrong JSON type or a missing value where a document requires one.
class TypeError : public std::runtime_error {
public:
    explicit TypeError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};
