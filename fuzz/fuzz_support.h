#pragma once

#include <QLocale>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares.

// The locales the text readers are fuzzed in: a fixed few, with a dot and a
// comma as decimal separator, day-first and month-first dates, and a
// non-Latin script. The first byte of an input picks one.
QLocale FuzzLocale(std::uint8_t pick);

// The rest of an input as text (invalid UTF-8 becomes replacement characters).
QString FuzzText(const std::uint8_t* data, std::size_t size);

// Stops the run with a message when a property that must hold does not;
// libFuzzer keeps the input that did it.
[[noreturn]] void FuzzFailure(const QString& what);
