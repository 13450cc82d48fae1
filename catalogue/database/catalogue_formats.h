#pragma once

#include "database/date_text.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

// The written forms of one catalogue's dates and prices. A catalogue keeps
// one form for each, whatever language setting it is opened under: a
// catalogue begun by this version writes "yyyy-MM-dd HH:mm:ss" and prices
// with a point; an older one, written in some locale's forms, goes on being
// written in them, and nothing already stored is rewritten. Which forms a
// catalogue has is decided once, from its own texts, when it is opened.
class CatalogueFormats {
public:
    // A catalogue with no date and no price yet: ISO dates and a point.
    CatalogueFormats();
    CatalogueFormats(const DateForm& dates, QChar decimalMark);

    // Decides the forms from a catalogue's stored texts. Dates: each text's
    // shape (its separators and words, digits aside) is matched to the
    // written form that writes it back exactly (ISO, the user's locale, a few
    // common ones, then every locale); the form that writes most of the
    // catalogue's dates is the one new dates are written in, and it alone
    // decides the order of day and month of every text it reads. A shape no
    // form writes back is read by a form that reads it. Prices: the decimal
    // mark most of them use; with none, the date form's, or a point.
    class Decider {
    public:
        void seeDate(const QString& stored);
        void seePrice(const QString& stored);
        CatalogueFormats decide() const;

    private:
        struct Shape {
            qint64 count = 0;
            // The first text, the ones with the largest first and second
            // numbers (those tell day from month), and the last.
            QString samples[4];
            int largestFirst = -1, largestSecond = -1;
        };
        QHash<QString, Shape> shapes_;
        qint64 points_ = 0, commas_ = 0;
    };

    // The form new dates are written in.
    const DateForm& dateForm() const { return forms_.front(); }
    // The mark new prices are written with ('.' or ',').
    QChar decimalMark() const { return mark_; }
    // Every form this catalogue's dates were found in, the writing one first.
    const std::vector<DateForm>& dateForms() const { return forms_; }

    // A stored date: by the form its shape was found in, else by the
    // catalogue's forms in turn, then ISO, then the user's locale.
    std::optional<QDateTime> readDate(const QString& stored) const;

    // "dates ISO (yyyy-mm-dd hh:mm:ss), prices with a point" and the like.
    QString description() const;

private:
    std::vector<DateForm> forms_;
    std::vector<DateForm> fallbacks_; // ISO and the user's locale, when not among forms_
    QHash<QString, int> formOfShape_;
    QChar mark_;
};

// The shape of a stored text: digit runs as "#", letters case-folded, the
// rest as it is.
QString StoredTextShape(QStringView text);

class Connection;

// The formats of the catalogue the program has open; ISO and a point until
// one is opened.
const CatalogueFormats& OpenCatalogueFormats();
void SetOpenCatalogueFormats(const CatalogueFormats& formats);

// Reads the stored dates and prices of the catalogue the connection string
// names and makes its formats the open ones; a catalogue already decided (the
// same file, not replaced since) is not read again.
const CatalogueFormats& UseFormatsOfCatalogue(const QString& connectionString);
// The same, reading (when it must) through `connection`, a connection to that
// catalogue of the caller's (a worker's own) instead of the shared one.
const CatalogueFormats& UseFormatsOfCatalogue(const QString& connectionString, Connection& connection);
