#pragma once

#include "database/connection.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Dataset;

// One column of a dataset's current row. Every value crosses as text, except
// that a picture column also goes to and from a file.
class Field {
public:
    const QString& name() const;
    bool isBlob() const;

    // The value as text; a column never written, or written empty, reads as "".
    // A picture column reads as its bytes, one character a byte.
    QString asString() const;
    void setAsString(const QString& text);
    // The stored text of the current row as UTF-8, without a copy; valid until
    // the dataset moves or changes. Ignores an unposted value. (For bulk readers.)
    std::string_view storedUtf8() const;

    // Number of bytes a picture column holds (0: no picture), read without
    // loading the picture.
    qint64 blobSize() const;
    void loadFromFile(const QString& path);
    void saveToFile(const QString& path) const;
    // The bytes a picture column holds (empty: no picture).
    QByteArray asBytes() const;
    // Sets the bytes of a picture column (empty: no picture).
    void setAsBytes(const QByteArray& bytes);

private:
    friend class Dataset;
    Field(Dataset* dataset, int column) : dataset_(dataset), column_(column) {}
    Dataset* dataset_;
    int column_;
};

// A dataset over one statement "select * from <table> [where <condition>]",
// the condition's values given as parameters (a quote in it is refused):
// open reads the result at once (pictures only by size), so no statement stays
// pending between user actions; append, edit, post and delete turn into insert,
// update and delete on the table, and the open result follows them.
class Dataset {
public:
    enum class State { Inactive, Browse, Edit, Insert };

    Dataset();
    explicit Dataset(const QString& connectionString);
    // A dataset whose statements run on this connection rather than the
    // shared one of a connection string (work on a worker thread).
    explicit Dataset(std::shared_ptr<Connection> connection);
    ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    void setConnectionString(const QString& text);
    const QString& connectionString() const { return connectionString_; }
    // Setting the command text also forgets the parameter values.
    void setCommandText(const QString& sql);
    const QString& commandText() const { return commandText_; }

    // Values of the statement's parameters ("?1", "?2", ... in the where
    // clause; one parameter may be used several times), bound as text each
    // time the dataset opens, so that a value is never read as part of the
    // statement. Opening fails when a parameter of the statement has no value
    // or a value was given for a parameter the statement does not have.
    void setParameter(int index, const QString& value);
    // The value of a parameter ("" when none was given).
    QString parameter(int index) const;
    int parameterValueCount() const { return static_cast<int>(parameters_.size()); }
    void clearParameters();

    void open();
    // Closes the result; an unposted row is discarded.
    void close();
    bool active() const { return state_ != State::Inactive; }
    State state() const { return state_; }

    int recordCount() const;
    // Index of the current row (0 based), -1 when the result is empty.
    int recNo() const { return current_; }
    // True once next() was asked to move past the last row (or the result is empty).
    bool eof() const { return eof_; }
    void first();
    void next();
    // Makes the row whose key is `key` current; false (and nothing moved) when
    // the result holds no such row.
    bool locateKey(qint64 key);

    // Field by name, without regard to case; throws DatabaseError for an unknown name.
    Field fieldByName(const QString& name);
    int fieldCount() const;
    Field field(int index);
    // The table's key column name ("" when the table has none).
    QString keyFieldName() const;

    // A new row becomes current; post() inserts it and reads back its key.
    void append();
    void edit();
    void post();
    void cancel();
    // Deletes the current row; the row after it (or the new last row) becomes current.
    void deleteRecord();

private:
    friend class Field;
    struct Row {
        qint64 rowid = 0;
        // The column ends (uint32 each) followed by the UTF-8 text of every
        // column; a picture column holds the decimal text of its size.
        std::string data;
    };
    struct Pending {
        bool set = false;
        QByteArray bytes; // UTF-8 text, or the picture's bytes
    };

    void requireActive() const;
    void requireRow() const;
    void checkBrowseMode();
    QString selectList() const;
    void bindParameters(Statement& statement) const;
    Row readRow(const Statement& statement) const;
    std::string_view rowText(const Row& row, int column) const;
    QString valueAsString(int column) const;
    qint64 valueBlobSize(int column) const;
    QByteArray loadBlob(int column) const;
    void setPending(int column, QByteArray bytes);
    void refreshRow(Row& row);
    int fieldIndex(const QString& name) const;

    QString connectionString_;
    QString commandText_;
    std::map<int, QString> parameters_;
    std::shared_ptr<Connection> connection_;
    std::shared_ptr<Connection> ownConnection_; // set: used in place of the shared one
    const TableInfo* table_ = nullptr;
    QString quotedTable_;
    std::vector<Row> rows_;
    int current_ = -1;
    bool eof_ = true;
    State state_ = State::Inactive;
    std::vector<Pending> pending_;
};
