/*
 * Runs the two-page CSV import dialog. The first page shows the chosen file, its detected
 * separator and kind, a preview of its first rows, a column box per importable field, where the
 * books go and what to do with duplicates; the second page shows the report. FormShow resets both
 * pages, opens the category dataset for the chooser and asks for a file, refusing to show without
 * one. showFile fills every control from the file's preview and the suggested mapping, and mapping
 * reads them back. Button_ImportClick runs ImportBooks on work_ while importing_ is set, then
 * shows the report and gives the new books to the main window; FormHide closes the dataset.
 */
#include "import_export/importform.h"

#include "book_editor/category_chooser.h"
#include "common/error_report.h"
#include "common/prompt.h"
#include "database/connection_string.h"
#include "import_export/transfer_run.h"
#include "main_window/catalogue_window.h"
#include "widgets/elided_label.h"
#include "widgets/header_band.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

// Null until something assigns the form.
TForm_Import* Form_Import = nullptr;

namespace {

// How many rows of the file the preview shows.
constexpr int kPreviewRows = 20;
// The widest a preview column starts out (the user may widen it).
constexpr int kPreviewColumnWidth = 220;
// The progress bar's steps.
constexpr int kProgressSteps = 1000;
// The mapping's boxes stand in this many columns.
constexpr int kMappingColumns = 3;
// The form's width when it first opens.
constexpr int kStartWidth = 900;
// What the window's title bar and frame take beside the form.
constexpr int kWindowFrame = 48;

QString SeparatorName(char separator)
{
    // Any separator other than a semicolon or a tab is named comma.
    switch (separator) {
    case ';':
        return QStringLiteral("semicolon");
    case '\t':
        return QStringLiteral("tab");
    default:
        return QStringLiteral("comma");
    }
}

QString PresetName(ImportPreset preset)
{
    // Generic, and any value the switch does not name, get the text after the switch.
    switch (preset) {
    case ImportPreset::Tomekeep:
        return QStringLiteral("This program's export");
    case ImportPreset::Goodreads:
        return QStringLiteral("Reading-site library export");
    case ImportPreset::Generic:
        break;
    }
    return QStringLiteral("Other spreadsheet: choose the column for each field");
}

// A column of the file as the boxes name it.
QString ColumnName(const QStringList& header, int column)
{
    // value() gives an empty string past the header's end, so a short or blank header still names
    // each column: index 2 becomes "Column 3".
    const QString name = header.value(column).trimmed();
    return name.isEmpty() ? QStringLiteral("Column %1").arg(column + 1) : name;
}

// A cell's text on one line.
QString OneLine(QString text)
{
    // "\r\n" is replaced first, so a Windows line break becomes one space, not two: "a\r\nb" gives
    // "a b". Lone "\n" and "\r" follow.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

// ADO_Category is built on the catalogue's connection string but opened only in FormShow.
TForm_Import::TForm_Import(QWidget* parent) : DialogForm(parent), ADO_Category(CatalogueConnectionString())
{
    setObjectName(QStringLiteral("Form_Import"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(8);
    Header = new HeaderBand(QStringLiteral("Import from CSV"), QIcon(QStringLiteral(":/icons/band_import.png")), this);
    Header->setObjectName(QStringLiteral("Header"));
    layout->addWidget(Header);

    // Page 0 holds the setup and page 1 the report; FormShow and Button_ImportClick switch between
    // them.
    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    layout->addWidget(Pages, 1);

    // ---- page 0: the file and the choices
    auto* setup = new QWidget(Pages);
    setup->setObjectName(QStringLiteral("Page_Setup"));
    auto* body = new QVBoxLayout(setup);
    body->setContentsMargins(12, 0, 12, 0);
    body->setSpacing(8);

    auto* file = new QGridLayout;
    file->setHorizontalSpacing(8);
    file->setVerticalSpacing(4);
    auto* fileCaption = new QLabel(QStringLiteral("File:"), setup);
    // Middle elision keeps both the start of the path and the file name in view; showFile gives
    // the label the full path.
    Label_File = new ElidedLabel(setup, Qt::ElideMiddle);
    Label_File->setObjectName(QStringLiteral("Label_File"));
    Button_ChooseFile = new QPushButton(QStringLiteral("Other File..."), setup);
    Button_ChooseFile->setObjectName(QStringLiteral("Button_ChooseFile"));
    file->addWidget(fileCaption, 0, 0);
    file->addWidget(Label_File, 0, 1, 1, 3);
    file->addWidget(Button_ChooseFile, 0, 4);
    auto* separatorCaption = new QLabel(QStringLiteral("Separator:"), setup);
    Label_Separator = new QLabel(setup);
    Label_Separator->setObjectName(QStringLiteral("Label_Separator"));
    auto* presetCaption = new QLabel(QStringLiteral("Recognised as:"), setup);
    Label_Preset = new QLabel(setup);
    Label_Preset->setObjectName(QStringLiteral("Label_Preset"));
    QFont bold = Label_Preset->font();
    bold.setBold(true);
    Label_Preset->setFont(bold);
    file->addWidget(separatorCaption, 1, 0);
    file->addWidget(Label_Separator, 1, 1);
    file->addWidget(presetCaption, 1, 2);
    file->addWidget(Label_Preset, 1, 3, 1, 2);
    file->setColumnStretch(3, 1);
    file->setColumnMinimumWidth(1, 90);
    body->addLayout(file);

    auto* previewBox = new QGroupBox(QStringLiteral("First rows of the file"), setup);
    auto* previewLayout = new QVBoxLayout(previewBox);
    Table_Preview = new QTableWidget(previewBox);
    Table_Preview->setObjectName(QStringLiteral("Table_Preview"));
    Table_Preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table_Preview->setSelectionMode(QAbstractItemView::NoSelection);
    Table_Preview->setWordWrap(false);
    Table_Preview->setTextElideMode(Qt::ElideRight);
    Table_Preview->verticalHeader()->hide();
    // Rows are one text line high plus 6 pixels, and the table is at least five such rows tall.
    Table_Preview->verticalHeader()->setDefaultSectionSize(Table_Preview->fontMetrics().height() + 6);
    Table_Preview->horizontalHeader()->setStretchLastSection(false);
    Table_Preview->setMinimumHeight(Table_Preview->verticalHeader()->defaultSectionSize() * 5);
    Table_Preview->setAccessibleName(QStringLiteral("First rows of the file"));
    previewLayout->addWidget(Table_Preview);
    body->addWidget(previewBox, 1);

    GroupBox_Columns = new QGroupBox(QStringLiteral("What each field is read from"), setup);
    GroupBox_Columns->setObjectName(QStringLiteral("GroupBox_Columns"));
    auto* columns = new QVBoxLayout(GroupBox_Columns);
    Label_ColumnsNote = new QLabel(GroupBox_Columns);
    Label_ColumnsNote->setObjectName(QStringLiteral("Label_ColumnsNote"));
    Label_ColumnsNote->setTextFormat(Qt::PlainText);
    columns->addWidget(Label_ColumnsNote);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    const QStringList fields = ImportableColumns();
    // Fields are laid out down kMappingColumns caption-and-box pairs, perColumn rows each, by a
    // rounded-up division. With 14 fields, perColumn is 5: fields 0 to 4 fill grid columns 0 and
    // 1, fields 5 to 9 fill columns 2 and 3, and fields 10 to 13 fill columns 4 and 5.
    const int perColumn = (static_cast<int>(fields.size()) + kMappingColumns - 1) / kMappingColumns;
    for (int i = 0; i < fields.size(); ++i) {
        const QString& field = fields.at(i);
        auto* box = new QComboBox(GroupBox_Columns);
        box->setObjectName(QStringLiteral("Map_") + field);
        box->setMinimumWidth(150);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(14);
        auto* caption = new QLabel(ColumnHeader(field), GroupBox_Columns);
        caption->setBuddy(box);
        const int row = i % perColumn;
        const int column = (i / perColumn) * 2;
        grid->addWidget(caption, row, column);
        grid->addWidget(box, row, column + 1);
        // Only the box columns stretch; the captions keep their width.
        grid->setColumnStretch(column + 1, 1);
        if (column > 0)
            grid->setColumnMinimumWidth(column, 0);
        // Map is keyed by field name; showFile fills these boxes and mapping reads them, both by
        // walking Map.
        Map[field] = box;
    }
    // The caption columns of the second and third pairs get 80 pixels, which sets the pairs apart.
    for (int column = 2; column < kMappingColumns * 2; column += 2)
        grid->setColumnMinimumWidth(column, 80);
    columns->addLayout(grid);
    body->addWidget(GroupBox_Columns);

    auto* lower = new QHBoxLayout;
    lower->setSpacing(10);
    GroupBox_Target = new QGroupBox(QStringLiteral("Where the books go"), setup);
    GroupBox_Target->setObjectName(QStringLiteral("GroupBox_Target"));
    auto* target = new QGridLayout(GroupBox_Target);
    target->setHorizontalSpacing(8);
    target->setVerticalSpacing(4);
    Chooser_Category = new CategoryChooser(GroupBox_Target);
    Chooser_Category->setObjectName(QStringLiteral("Chooser_Category"));
    Chooser_Category->setMinimumWidth(200);
    auto* categoryCaption = new QLabel(QStringLiteral("Into category"), GroupBox_Target);
    categoryCaption->setBuddy(Chooser_Category);
    Edit_NewCategory = new QLineEdit(GroupBox_Target);
    Edit_NewCategory->setObjectName(QStringLiteral("Edit_NewCategory"));
    Edit_NewCategory->setPlaceholderText(QStringLiteral("(none: the books go into the category above)"));
    Edit_NewCategory->setToolTip(QStringLiteral("A name made a category in the category above, unless it is there "
                                                "already; \"%1\" between names makes one in the other.")
                                     .arg(QString::fromLatin1(kCategoryPathSeparator).trimmed()));
    auto* newCategoryCaption = new QLabel(QStringLiteral("New category in it"), GroupBox_Target);
    newCategoryCaption->setBuddy(Edit_NewCategory);
    Combo_CategoryColumn = new QComboBox(GroupBox_Target);
    Combo_CategoryColumn->setObjectName(QStringLiteral("Combo_CategoryColumn"));
    Combo_CategoryColumn->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Combo_CategoryColumn->setMinimumContentsLength(14);
    auto* columnCaption = new QLabel(QStringLiteral("Categories from column"), GroupBox_Target);
    columnCaption->setBuddy(Combo_CategoryColumn);
    auto* columnNote = new QLabel(QStringLiteral("(made under the category above when new)"), GroupBox_Target);
    columnNote->setForegroundRole(QPalette::PlaceholderText);
    CheckBox_ImportCovers = new QCheckBox(GroupBox_Target);
    CheckBox_ImportCovers->setObjectName(QStringLiteral("CheckBox_ImportCovers"));
    // The covers box keeps its place while hidden, so the target box does not change height
    // between file kinds.
    QSizePolicy coversPlace = CheckBox_ImportCovers->sizePolicy();
    coversPlace.setRetainSizeWhenHidden(true);
    CheckBox_ImportCovers->setSizePolicy(coversPlace);
    target->addWidget(categoryCaption, 0, 0);
    target->addWidget(Chooser_Category, 0, 1);
    target->addWidget(newCategoryCaption, 1, 0);
    target->addWidget(Edit_NewCategory, 1, 1);
    target->addWidget(columnCaption, 2, 0);
    target->addWidget(Combo_CategoryColumn, 2, 1);
    target->addWidget(columnNote, 3, 1);
    target->addWidget(CheckBox_ImportCovers, 4, 0, 1, 2);
    target->setColumnStretch(1, 1);
    // The target box takes three parts of the width to the duplicates box's two.
    lower->addWidget(GroupBox_Target, 3);

    GroupBox_Duplicates = new QGroupBox(QStringLiteral("Books already in the catalogue"), setup);
    GroupBox_Duplicates->setObjectName(QStringLiteral("GroupBox_Duplicates"));
    auto* duplicates = new QVBoxLayout(GroupBox_Duplicates);
    RadioButton_SkipDuplicates = new QRadioButton(QStringLiteral("Skip them"), GroupBox_Duplicates);
    RadioButton_SkipDuplicates->setObjectName(QStringLiteral("RadioButton_SkipDuplicates"));
    RadioButton_ImportDuplicates = new QRadioButton(QStringLiteral("Import them anyway"), GroupBox_Duplicates);
    RadioButton_ImportDuplicates->setObjectName(QStringLiteral("RadioButton_ImportDuplicates"));
    auto* duplicatesNote = new QLabel(
        QStringLiteral("A book is there already when its ISBN is,\nor without an ISBN, its title and author."),
        GroupBox_Duplicates);
    duplicatesNote->setForegroundRole(QPalette::PlaceholderText);
    duplicates->addWidget(RadioButton_SkipDuplicates);
    duplicates->addWidget(RadioButton_ImportDuplicates);
    duplicates->addWidget(duplicatesNote);
    duplicates->addStretch(1);
    lower->addWidget(GroupBox_Duplicates, 2);
    body->addLayout(lower);
    Pages->addWidget(setup);

    // ---- page 1: the report
    auto* report = new QWidget(Pages);
    report->setObjectName(QStringLiteral("Page_Report"));
    auto* reportLayout = new QVBoxLayout(report);
    reportLayout->setContentsMargins(12, 0, 12, 0);
    reportLayout->setSpacing(8);
    Label_Result = new QLabel(report);
    Label_Result->setObjectName(QStringLiteral("Label_Result"));
    Label_Result->setFont(bold);
    Text_Report = new QPlainTextEdit(report);
    Text_Report->setObjectName(QStringLiteral("Text_Report"));
    Text_Report->setReadOnly(true);
    Text_Report->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Text_Report->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Text_Report->setAccessibleName(QStringLiteral("Import report"));
    reportLayout->addWidget(Label_Result);
    reportLayout->addWidget(Text_Report, 1);
    Pages->addWidget(report);

    // ---- the buttons
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->setSpacing(8);
    Label_Status = new QLabel(this);
    Label_Status->setObjectName(QStringLiteral("Label_Status"));
    Label_Status->setTextFormat(Qt::PlainText);
    ProgressBar_Import = new QProgressBar(this);
    ProgressBar_Import->setObjectName(QStringLiteral("ProgressBar_Import"));
    ProgressBar_Import->setTextVisible(false);
    QSizePolicy keepPlace = ProgressBar_Import->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    ProgressBar_Import->setSizePolicy(keepPlace);
    ProgressBar_Import->setFixedWidth(220);
    ProgressBar_Import->hide();
    Button_Import = new QPushButton(QStringLiteral("Import"), this);
    Button_Import->setObjectName(QStringLiteral("Button_Import"));
    Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    Button_Close = new QPushButton(QStringLiteral("Close"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    // Close takes the place of Import and Cancel only on the report page.
    Button_Close->hide();
    buttons->addWidget(Label_Status, 1);
    buttons->addWidget(ProgressBar_Import);
    buttons->addWidget(Button_Import);
    buttons->addWidget(Button_Cancel);
    buttons->addWidget(Button_Close);
    layout->addLayout(buttons);
    noDefaultButton();

    // A preview of a dozen columns wants room: the form may be made larger
    // (never smaller than its controls need), and starts wide.
    setSizeGripEnabled(true);
    // The form starts at the larger of the width its controls need and kStartWidth; fitToContents
    // later only grows it.
    resize(std::max(sizeHint().width(), kStartWidth), sizeHint().height());

    // Each click handler runs inside Guarded, where an exception from a handler goes, such as the
    // one Button_ImportClick rethrows.
    auto guarded = [this](void (TForm_Import::*handler)()) {
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Button_ChooseFile, &QPushButton::clicked, this, guarded(&TForm_Import::Button_ChooseFileClick));
    connect(Button_Import, &QPushButton::clicked, this, guarded(&TForm_Import::Button_ImportClick));
    connect(Button_Cancel, &QPushButton::clicked, this, guarded(&TForm_Import::Button_CancelClick));
    connect(Button_Close, &QPushButton::clicked, this, guarded(&TForm_Import::Button_CloseClick));
    // Worker reports come here; progress drops those that arrive once importing_ is clear.
    connect(&work_, &BackgroundWork::progressed, this, &TForm_Import::progress);
}

void TForm_Import::FormShow()
{
    // Page, buttons, bar, status and report are all reset, since the last showing may have ended
    // on the report page or after a cancel.
    Pages->setCurrentIndex(0);
    Button_Import->show();
    Button_Cancel->show();
    Button_Close->hide();
    Button_Import->setEnabled(true);
    ProgressBar_Import->hide();
    Label_Status->clear();
    Text_Report->clear();

    // The dataset is opened on every show and closed in FormHide. The chooser is bound to it by
    // its key, name and parent-key columns.
    ADO_Category.setCommandText(QStringLiteral("select * from Category"));
    ADO_Category.open();
    Chooser_Category->bind(&ADO_Category, QStringLiteral("Category_ID"), QStringLiteral("Category_Name"),
                           QStringLiteral("Category_PID"));
    // Where the main window stands, else the root.
    const qint64 selected = MainWindow().SelectedCategoryKey();
    // pick reports whether the key was found, so a selection of 0, or one the tree does not have,
    // falls back to key 1.
    if (!(selected != 0 && Chooser_Category->pick(selected)))
        Chooser_Category->pick(1);
    Edit_NewCategory->clear();
    RadioButton_SkipDuplicates->setChecked(true);

    try {
        // chooseFile gives false when the file dialog is cancelled. An exception while reading the
        // file also refuses the show before it goes on.
        if (!chooseFile())
            refuseShow(); // no file, no form
    } catch (...) {
        refuseShow();
        throw;
    }
    Button_Import->setFocus();
}

void TForm_Import::FormHide()
{
    // The chooser is unbound before the dataset closes, so it never holds a closed one.
    Chooser_Category->bind(nullptr, QString(), QString(), QString());
    if (ADO_Category.active())
        ADO_Category.close();
}

bool TForm_Import::chooseFile()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Import from CSV");
    request.filters = {{QStringLiteral("CSV files (*.csv *.tsv *.txt)"), QStringLiteral("*.csv;*.tsv;*.txt")},
                       {QStringLiteral("All files (*)"), QStringLiteral("*")}};
    // The dialog opens in the folder of the last file, else in the home folder; mustExist limits
    // the choice to files that exist.
    request.directory = lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_;
    request.mustExist = true;
    const std::optional<QString> chosen = Prompts().openFileName(request);
    if (!chosen)
        return false;
    // The folder is remembered before the preview is read, so it is kept even if the reading
    // throws.
    lastFolder_ = QFileInfo(*chosen).absolutePath();
    showFile(*chosen, ReadCsvPreview(*chosen, kPreviewRows));
    return true;
}

void TForm_Import::fillColumnChoices(QComboBox* box, const QStringList& header, int selected)
{
    box->clear();
    // Item 0 is the no-column choice, with data -1; every other item's data is its column index,
    // so currentData gives the index directly. A selected value not among them, such as -1, or 7
    // with a five-column header, leaves the no-column item current.
    box->addItem(NoColumnText(), -1);
    for (int column = 0; column < header.size(); ++column)
        box->addItem(ColumnName(header, column), column);
    const int at = box->findData(selected);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

void TForm_Import::showFile(const QString& file, const CsvPreview& preview)
{
    file_ = file;
    // file_, preview_ and suggested_ are kept for mapping and Button_ImportClick; suggested_ is
    // derived from this preview alone.
    preview_ = preview;
    suggested_ = SuggestedMapping(preview);

    Label_File->setFullText(QDir::toNativeSeparators(file));
    Label_Separator->setText(SeparatorName(preview.separator));
    Label_Preset->setText(PresetName(preview.preset));

    // The preview: the header as the file has it, every row on one line.
    int columnCount = static_cast<int>(preview.header.size());
    // Rows may be longer than the header, so the table is as wide as the widest of them; columns
    // past the header get blank labels.
    for (const QStringList& row : preview.rows)
        columnCount = std::max(columnCount, static_cast<int>(row.size()));
    Table_Preview->clear();
    Table_Preview->setColumnCount(columnCount);
    Table_Preview->setRowCount(static_cast<int>(preview.rows.size()));
    QStringList labels;
    for (int column = 0; column < columnCount; ++column)
        labels << (column < preview.header.size() ? OneLine(preview.header.at(column)) : QString());
    Table_Preview->setHorizontalHeaderLabels(labels);
    for (int row = 0; row < static_cast<int>(preview.rows.size()); ++row) {
        const QStringList& fields = preview.rows[static_cast<std::size_t>(row)];
        for (int column = 0; column < fields.size(); ++column) {
            auto* cell = new QTableWidgetItem(OneLine(fields.at(column)));
            // A cell shows one line, elided. Texts over 30 characters, or with a line break, get
            // their full text as a tooltip.
            if (fields.at(column).size() > 30 || fields.at(column).contains(QLatin1Char('\n')))
                cell->setToolTip(fields.at(column));
            Table_Preview->setItem(row, column, cell);
        }
    }
    // Columns first fit their contents; any column wider than kPreviewColumnWidth is then cut back
    // to it.
    Table_Preview->resizeColumnsToContents();
    for (int column = 0; column < columnCount; ++column)
        Table_Preview->setColumnWidth(column, std::min(Table_Preview->columnWidth(column), kPreviewColumnWidth));
    Table_Preview->scrollToTop();

    // The fields: the suggested columns; fixed where the file's kind fixes them.
    const bool fixed = preview.preset == ImportPreset::Goodreads;
    for (const auto& [field, box] : Map) {
        const auto found = suggested_.fields.find(field);
        // A field the suggestion does not name gets -1, the no-column choice.
        fillColumnChoices(box, preview.header, found == suggested_.fields.end() ? -1 : found->second);
        box->setEnabled(!fixed);
    }
    Label_ColumnsNote->setText(
        fixed ? QStringLiteral("Read as a reading-site library export lays out its columns: its ratings, shelves and "
                               "notes find their fields.")
              : QStringLiteral("Choose the column each field of the book is read from; \"(none)\" leaves the field "
                               "empty."));
    fillColumnChoices(Combo_CategoryColumn, preview.header, suggested_.categoryColumn);

    // The covers folder is derived from the file's path. The box is enabled only when that folder
    // exists, and checked only when the suggestion also wants covers.
    const QString covers = CoverFolderFor(file);
    const bool haveCovers = QFileInfo(covers).isDir();
    CheckBox_ImportCovers->setText(
        haveCovers ? QStringLiteral("Covers from \"%1\"").arg(QFileInfo(covers).fileName())
                   : QStringLiteral("Covers (no folder \"%1\" beside the file)").arg(QFileInfo(covers).fileName()));
    CheckBox_ImportCovers->setToolTip(QDir::toNativeSeparators(covers));
    CheckBox_ImportCovers->setEnabled(haveCovers);
    CheckBox_ImportCovers->setChecked(haveCovers && suggested_.covers);
    // Only this program's export names its covers by the books' keys.
    CheckBox_ImportCovers->setVisible(preview.preset == ImportPreset::Tomekeep);
    Label_Status->clear();

    // While the form is hidden, showEvent does the fitting later; while it is visible, a new file
    // may need more room at once.
    if (isVisible())
        fitToContents();
}

void TForm_Import::fitToContents()
{
    // Every control gets the room it asks for with the file's texts, in the
    // style it is shown in; the layouts of the pages would otherwise keep
    // their sizes of before until their own turn comes.
    for (QLayout* inner : findChildren<QLayout*>())
        inner->invalidate();
    for (QLayout* inner : findChildren<QLayout*>())
        inner->activate();
    QSize wanted = sizeHint();
    // On a small screen the preview gives up rows first.
    if (const QScreen* shown = screen())
        wanted.setHeight(std::max(minimumSizeHint().height(),
                                  std::min(wanted.height(), shown->availableGeometry().height() - kWindowFrame)));
    // The form only grows: a width or height that is already larger, set by the user or for an
    // earlier file, is kept.
    if (width() < wanted.width() || height() < wanted.height())
        resize(std::max(width(), wanted.width()), std::max(height(), wanted.height()));
}

void TForm_Import::showEvent(QShowEvent* event)
{
    DialogForm::showEvent(event);
    // Each show refits the form, since showFile skips the fitting while the form is hidden.
    fitToContents();
}

ImportMapping TForm_Import::mapping() const
{
    // The mapping starts from suggested_, so anything the controls do not set carries over from
    // the suggestion.
    ImportMapping mapping = suggested_;
    if (preview_.preset != ImportPreset::Goodreads) {
        // Outside the reading-site kind the boxes decide: the fields are rebuilt from them, and a
        // field left at -1 is left out of the map.
        mapping.fields.clear();
        for (const auto& [field, box] : Map) {
            const int column = box->currentData().toInt();
            if (column >= 0)
                mapping.fields[field] = column;
        }
    }
    mapping.categoryColumn = Combo_CategoryColumn->currentData().toInt();
    const qint64 category = Chooser_Category->currentKeyText().toLongLong();
    // An empty chooser or a key of 0 or less falls back to category 1, the same key FormShow falls
    // back to.
    mapping.categoryId = Chooser_Category->text().isEmpty() || category <= 0 ? 1 : category;
    // Made as the command line's --category makes its path, in the chosen category.
    mapping.categoryPath = Edit_NewCategory->text().trimmed();
    mapping.duplicates =
        RadioButton_ImportDuplicates->isChecked() ? ImportMapping::Duplicates::Import : ImportMapping::Duplicates::Skip;
    // All three tests are needed. showFile checks the box without looking at the file's kind, so
    // it can stay checked while hidden; isHidden, unlike isVisible, does not depend on whether the
    // page itself is shown.
    mapping.covers =
        !CheckBox_ImportCovers->isHidden() && CheckBox_ImportCovers->isEnabled() && CheckBox_ImportCovers->isChecked();
    return mapping;
}

void TForm_Import::Button_ChooseFileClick()
{
    // The click is ignored during an import; a cancelled dialog keeps the file shown before.
    if (!importing_)
        chooseFile();
}

void TForm_Import::progress(qint64 done, qint64 total)
{
    if (!importing_)
        return;
    // The bar always runs to kProgressSteps: done is clamped into 0..total and scaled, so 3 of 7
    // gives 3 × 1000 / 7 = 428. A total of 0 is taken as 1.
    const qint64 whole = std::max<qint64>(total, 1);
    ProgressBar_Import->setValue(static_cast<int>(std::clamp<qint64>(done, 0, whole) * kProgressSteps / whole));
}

void TForm_Import::Button_ImportClick()
{
    // Nothing happens during an import, when a second click can arrive through the turning event
    // loop, or before any file is shown.
    if (importing_ || file_.isEmpty())
        return;
    // The mapping is read here, before the worker starts, and copied with file_ into the worker's
    // lambda.
    const ImportMapping how = mapping();
    Label_Status->setText(QStringLiteral("Importing..."));
    ProgressBar_Import->setRange(0, kProgressSteps);
    ProgressBar_Import->setValue(0);
    ProgressBar_Import->show();
    ImportResult result;
    try {
        // importing_, the setup page and the Import button are handed to TransferRun for the try
        // block. Cancel is not among them; reject, while importing_ is set, asks work_ to stop.
        const TransferRun running(importing_, {Pages->widget(0), Button_Import});
        result =
            work_.run([connection = CatalogueConnectionString(), file = file_, how](BackgroundWork::Context& work) {
                return ImportBooks(
                    connection, file, how,
                    [&work](qint64 done, qint64 total) {
                        work.progress(done, total);
                        return !work.cancelRequested();
                    },
                    TransferConnection::Own);
            });
    } catch (...) {
        // On an exception the bar goes and the status says the catalogue is unchanged; the
        // exception then goes on to Guarded.
        ProgressBar_Import->hide();
        Label_Status->setText(QStringLiteral("The import failed; the catalogue is as it was."));
        throw;
    }
    ProgressBar_Import->hide();
    // A cancelled run stays on the setup page, so the user may change the choices and import
    // again.
    if (result.cancelled) {
        Label_Status->setText(QStringLiteral("The import was cancelled; the catalogue is as it was."));
        return;
    }

    // The report, then the main window with the new books.
    const QLocale locale;
    // The imported count always leads, and the other parts appear only when their counts are above
    // zero. With 1 duplicate and 2 unreadable rows the line reads "<count> imported, 1 duplicate
    // skipped, 2 rows not read."
    QStringList counts{QStringLiteral("%1 imported").arg(BookCountText(result.imported))};
    if (result.duplicates > 0)
        counts << QStringLiteral("%1 %2 skipped")
                      .arg(locale.toString(result.duplicates),
                           result.duplicates == 1 ? QStringLiteral("duplicate") : QStringLiteral("duplicates"));
    if (!result.skipped.empty()) {
        const auto rows = static_cast<qint64>(result.skipped.size());
        counts << QStringLiteral("%1 %2 not read")
                      .arg(locale.toString(rows), rows == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
    }
    Label_Result->setText(counts.join(QStringLiteral(", ")) + QLatin1Char('.'));
    Text_Report->setPlainText(ImportSummary(result));
    Label_Status->clear();
    // The report page takes the place of the setup page, and Close is the only button left.
    Pages->setCurrentIndex(1);
    Button_Import->hide();
    Button_Cancel->hide();
    Button_Close->show();
    Button_Close->setFocus();
    // An undo is kept only when books came in. The books and key lists are moved out of result;
    // only result.category is read afterwards.
    if (result.imported > 0)
        MainWindow().KeepForUndo(QStringLiteral("import of ") + BookCountText(result.imported),
                                 ImportedBooks{std::move(result.books), std::move(result.categoryKeys),
                                               std::move(result.authorKeys), std::move(result.publisherKeys)});
    // The tree is read again with what the import made (also when no book
    // came in), and the category the books went into is listed.
    MainWindow().ShowImportedBooks(result.category);
}

void TForm_Import::Button_CancelClick()
{
    reject();
}

void TForm_Import::Button_CloseClick()
{
    accept();
}

void TForm_Import::reject()
{
    // While importing, Cancel, the close box and Escape only ask work_ to stop. The run then ends
    // with cancelled set, and the form stays open on the setup page.
    if (importing_) {
        work_.cancel();
        Label_Status->setText(QStringLiteral("Cancelling..."));
        return;
    }
    DialogForm::reject();
}
