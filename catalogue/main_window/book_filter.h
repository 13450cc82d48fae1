#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>
#include <vector>

class ListView_BookInfo;

// Finding books as the user types: texts folded so that case and accents do
// not count, in every script. Folding decomposes (compatibility forms too, so
// full-width letters and ligatures read as plain ones), drops the accents of
// Latin, Greek and Cyrillic letters ("é" reads "e", "ё" reads "е", "ά" reads
// "α"; the breve of "й" and "ў" stays, as readers of those letters expect),
// reads a few letters that carry their stroke within them as their base
// letters ("ł" as "l", "ø" as "o", "ß" as "ss"), and folds case. Other
// scripts (CJK, kana with their voicing marks, Indic vowel signs) are kept as
// they are but for case and width.
std::string FoldForFinding(QStringView text);
// The same for stored UTF-8; plain ASCII takes a short way.
std::string FoldForFinding(std::string_view utf8);

// The text a list row is found by: its title, author, publisher, category,
// friend, memo and ISBN folded, a separator between them (so that no word
// runs from one into the next); then the ISBN's characters alone (no hyphens
// or blanks) and its other form, ten or thirteen digits, when it is valid.
std::string FindingTextOf(const ListView_BookInfo& row);

// What the user typed into the filter box: the words (split at blanks), each
// of which a row's finding text must contain, in any order. A word of digits
// and hyphens (an ISBN typed in parts) is also found without its hyphens.
class BookFilter {
public:
    BookFilter() = default;
    explicit BookFilter(const QString& typed);

    // True when nothing but blanks was typed: every row shows.
    bool isEmpty() const { return words_.empty(); }
    bool matches(const ListView_BookInfo& row) const;
    bool matches(std::string_view findingText) const;
    // True when every row this filter shows is one that `before` shows too
    // (each earlier word is inside a word typed now), so that only the rows
    // shown before need looking at.
    bool narrows(const BookFilter& before) const;

private:
    struct Word {
        std::string folded;
        std::string withoutHyphens; // "" unless the word is digits and hyphens
    };
    std::vector<Word> words_;
};
