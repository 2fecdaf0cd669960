/*
 * One dialog serves three forms for a book's properties: creating a book (Ask), editing an
 * existing book's details (AskDetails) and submitting a book for review (PrepareSubmit, then the
 * main button running Submit). Prepare loads properties into the fields and copies them into
 * m_result. Accept checks the fields and writes them back, and the main button accepts the dialog
 * only when Accept succeeds. Once a submit form exists, the button runs Submit instead, which
 * checks fields and makes the server calls itself. m_details and m_submit choose the mode:
 * AskDetails returns to the create form when it ends, while m_submit, once made, is kept.
 */
#include "publishing/ui/CBookReviewCommitDlg.h"

#include "book/CBook.h"
#include "book/JsonValues.h"
#include "editor/EditorEnvironment.h"
#include "publishing/BookStatistics.h"
#include "publishing/ui/CoverPicture.h"
#include "publishing/ui/DialogText.h"
#include "services/CAppService.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace publishing {

namespace {

// Lengths are measured as QString sizes: a name of 1 to 14, a description of 16 to 500.
constexpr int kLongestName = 14;
constexpr int kShortestDescription = 16;
constexpr int kLongestDescription = 500;

// What the boxes offer when the catalogues could not be fetched.
const std::vector<CBookReviewCommitDlg::Choice> kBuiltInLabels = {
    {"都市", "都市"}, {"玄幻", "玄幻"}, {"悬疑", "悬疑"}, {"言情", "言情"}, {"科幻", "科幻"}};
// Each Choice pairs the value stored in the properties (first) with the text shown in the box
// (second), as Prepare uses them.
const std::vector<CBookReviewCommitDlg::Choice> kBuiltInStyles = {{"default", "默认"}};

} // namespace

// The box lists start from the built-in catalogues until SetCatalogues replaces them; the fields
// are filled only by a later Prepare.
CBookReviewCommitDlg::CBookReviewCommitDlg(ui::MessageBox& messages, ui::ClickRecorder& clicks,
                                           QWidget* parent)
    : QDialog(parent), m_messages(messages), m_clicks(clicks), m_labels(kBuiltInLabels),
      m_styles(kBuiltInStyles) {
    setWindowTitle(QStringLiteral("创建..."));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edit1077"));
    m_penName = new QLineEdit(this);
    m_penName->setObjectName(QStringLiteral("edit1080"));
    m_type = new QComboBox(this);
    // The item data is the type number: index 0 carries type 1 and index 1 carries type 0, which
    // Prepare mirrors when it picks an index.
    m_type->addItem(QStringLiteral("长篇连载"), 1);
    m_type->addItem(QStringLiteral("中短篇完本"), 0);
    m_genre = new QComboBox(this);
    m_genre->setObjectName(QStringLiteral("combo1078"));
    m_style = new QComboBox(this);
    m_style->setObjectName(QStringLiteral("combo1027"));
    m_cover = new CoverPicture(this);
    m_cover->setCursor(Qt::PointingHandCursor);
    m_coverButton = new QPushButton(QStringLiteral("点击修改"), this);
    m_coverButton->setObjectName(QStringLiteral("button1137"));
    // Not auto-default, so while it has focus Enter does not press it.
    m_coverButton->setAutoDefault(false);
    m_description = new QPlainTextEdit(this);
    // Tab goes on to "创建", as in the fields above.
    m_description->setTabChangesFocus(true);
    m_description->setObjectName(QStringLiteral("edit1082"));
    m_counter = new QLabel(this);
    m_create = new QPushButton(QStringLiteral("创建"), this);
    m_create->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("作品名称"), m_name);
    form->addRow(QStringLiteral("笔    名"), m_penName);
    form->addRow(QStringLiteral("作品类型"), m_type);
    form->addRow(QStringLiteral("作品题材"), m_genre);
    form->addRow(QStringLiteral("背景模板"), m_style);
    auto* coverRow = new QHBoxLayout;
    coverRow->addWidget(m_cover);
    coverRow->addWidget(m_coverButton, 0, Qt::AlignBottom);
    coverRow->addStretch(1);
    form->addRow(QStringLiteral("封面"), coverRow);
    auto* descriptionRow = new QHBoxLayout;
    descriptionRow->addWidget(m_counter);
    descriptionRow->addWidget(new QLabel(QStringLiteral("(15-500字)"), this));
    descriptionRow->addStretch(1);
    form->addRow(QStringLiteral("作品简介"), m_description);
    // The character counter row sits under the description box with no label of its own.
    form->addRow(QString(), descriptionRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_create);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(m_description, &QPlainTextEdit::textChanged, this,
            &CBookReviewCommitDlg::UpdateCounter);
    // With a submit form the button only runs Submit, which accepts the dialog itself on success;
    // otherwise Accept fills m_result and the dialog ends with Accepted.
    connect(m_create, &QPushButton::clicked, this, [this] {
        if (m_submit) {
            (void)Submit();
            return;
        }
        if (Accept(m_result)) {
            accept();
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_cover, &CoverPicture::clicked, this, &CBookReviewCommitDlg::OpenCover);
    connect(m_coverButton, &QPushButton::clicked, this, &CBookReviewCommitDlg::OpenCover);
    UpdateCounter();
}

void CBookReviewCommitDlg::OpenCover() {
    // Without the application service the click does nothing.
    if (m_coverServices.services == nullptr) {
        return;
    }
    CBookCoverDlg::Setup setup;
    setup.bookName = m_name->text().toStdString();
    if (m_submit || m_details) {
        // An existing book: the cover of its entry, which the dialog changes.
        const std::int64_t id = m_submit ? SubmitBookId() : m_context.bookId;
        // When the book is no longer in the service's list, no cover dialog opens.
        const std::optional<BookInfo> entry = m_coverServices.services->FindBook(id);
        if (!entry) {
            return;
        }
        setup.bookId = id;
        setup.cover = entry->cover;
    } else {
        // For a book being created the id stays -1 and the cover comes from the form, so the cover
        // dialog only hands the new address back.
        setup.cover = m_result.cover;
    }
    CBookCoverDlg dialog(m_coverServices, m_messages, setup, this);
    // Cancel leaves both the picture and m_result unchanged.
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    m_cover->ShowCover(dialog.CoverAddress());
    // The form's value follows, so that confirming the details form does
    // not send the old cover back over the one the dialog just stored.
    m_result.cover = dialog.CoverAddress();
}

void CBookReviewCommitDlg::reject() {
    // The cancel button, Esc and the close box all leave the same way.
    if (m_submit) {
        // The recorded name and id follow the mode: the submit form's book, the details book, or
        // -1 for a new book.
        m_clicks.RecordClick("btn_bookreview_cancel", std::to_string(SubmitBookId()));
    } else if (m_details) {
        m_clicks.RecordClick("btn_bookdetail_cancel", std::to_string(m_context.bookId));
    } else {
        m_clicks.RecordClick("btn_newbook_cancel", "-1");
    }
    QDialog::reject();
}

// Returns the title, button text and editable fields to the create form, and clears the details
// context so the previous book's id and pen name rules are not kept.
void CBookReviewCommitDlg::PrepareCreate() {
    m_details = false;
    m_context = {};
    setWindowTitle(QStringLiteral("创建..."));
    m_create->setText(QStringLiteral("创建"));
    m_type->setEnabled(true);
    m_name->setReadOnly(false);
    m_penName->setReadOnly(false);
}

void CBookReviewCommitDlg::PrepareDetails(const library::NewBookProperties& values,
                                          const library::BookDetailsContext& context) {
    // keepEmpty true makes empty label and style values entries of their own, so saving unchanged
    // details sends the same empty values back.
    Prepare(values, true);
    m_details = true;
    m_context = context;
    setWindowTitle(QStringLiteral("详情..."));
    m_create->setText(QStringLiteral("保存"));
    // The type is shown; this form never changes it.
    m_type->setEnabled(false);
    // Whether the names can be edited is set by the caller through the context.
    m_name->setReadOnly(context.namesReadOnly);
    m_penName->setReadOnly(context.namesReadOnly);
    m_cover->ShowCover(values.cover);
}

// Used only in details mode. It rejects an empty pen name or one in the context's illegal list.
// Only when the name differs from the current one does it call the context's setPenName, and a
// missing hook counts as failure. Success updates currentPenName, so confirming again does not set
// it a second time.
bool CBookReviewCommitDlg::AcceptPenName() {
    const std::string penName = m_penName->text().toStdString();
    if (penName.empty()) {
        Show("“笔名”不得为空，请设置!", ui::Icon::Error);
        return false;
    }
    for (const std::string& taken : m_context.illegalPenNames) {
        if (penName == taken) {
            Show("此笔名已被占用，请重新设置", ui::Icon::Error);
            return false;
        }
    }
    if (penName != m_context.currentPenName) {
        // The service has shown why it failed.
        if (!m_context.setPenName || !m_context.setPenName(penName)) {
            return false;
        }
        m_context.currentPenName = penName;
    }
    return true;
}

bool CBookReviewCommitDlg::AskDetails(library::NewBookProperties& values,
                                      const library::BookDetailsContext& context) {
    PrepareDetails(values, context);
    // Sized to the filled form and centred on the owner before the modal loop starts.
    adjustSize();
    if (QWidget* owner = parentWidget()) {
        move(owner->geometry().center() - rect().center());
    }
    // values changes only on Accepted; either way the dialog is reset to the create form
    // afterwards.
    const bool ok = exec() == QDialog::Accepted;
    if (ok) {
        values = m_result;
    }
    PrepareCreate();
    return ok;
}

// An empty list keeps the current one, so a failed fetch leaves the built-in or previous
// catalogue; new lists appear at the next Prepare.
void CBookReviewCommitDlg::SetCatalogues(std::vector<Choice> labels, std::vector<Choice> styles) {
    if (!labels.empty()) {
        m_labels = std::move(labels);
    }
    if (!styles.empty()) {
        m_styles = std::move(styles);
    }
}

// Ask and PrepareSubmit call this with one argument, taking the header's default for keepEmpty;
// PrepareDetails passes true.
void CBookReviewCommitDlg::Prepare(const library::NewBookProperties& properties, bool keepEmpty) {
    m_name->setText(Q(properties.name));
    m_penName->setText(Q(properties.penName));
    // Type 0 selects index 1, "中短篇完本"; any other type selects index 0.
    m_type->setCurrentIndex(properties.type == 0 ? 1 : 0);
    m_genre->clear();
    for (const Choice& label : m_labels) {
        m_genre->addItem(Q(label.second), Q(label.first));
    }
    // A value the catalogue does not offer (any more) is kept as it is, so
    // that confirming without a change changes nothing.
    if ((keepEmpty || !properties.label.empty()) && m_genre->findData(Q(properties.label)) < 0) {
        m_genre->addItem(Q(properties.label), Q(properties.label));
    }
    const int genre = m_genre->findData(Q(properties.label));
    m_genre->setCurrentIndex(genre >= 0 ? genre : 0);
    m_style->clear();
    // Styles are numbered from 1 in their text, e.g. the built-in one shows as "1.默认"; an unknown
    // stored style gets the next number.
    int number = 1;
    for (const Choice& style : m_styles) {
        m_style->addItem(QString::number(number++) + QStringLiteral(".") + Q(style.second),
                         Q(style.first));
    }
    if (!properties.style.empty() && m_style->findData(Q(properties.style)) < 0) {
        m_style->addItem(QString::number(number) + QStringLiteral(".") + Q(properties.style),
                         Q(properties.style));
    } else if (keepEmpty && properties.style.empty() && m_style->findData(QString()) < 0) {
        m_style->addItem(QString(), QString());
    }
    const int style = m_style->findData(Q(properties.style));
    m_style->setCurrentIndex(style >= 0 ? style : 0);
    m_description->setPlainText(Q(properties.description));
    // A form used again must not keep the cover of the book before.
    m_cover->ShowCover(properties.cover);
    // m_result starts as the given properties, so values the form does not edit, such as the
    // cover, carry through to Accept.
    m_result = properties;
    UpdateCounter();
}

void CBookReviewCommitDlg::UpdateCounter() {
    // Counts the description's QString units, the same measure Accept checks.
    m_counter->setText(QStringLiteral("已输入%1字").arg(m_description->toPlainText().size()));
}

void CBookReviewCommitDlg::Show(const std::string& text, ui::Icon icon) {
    m_messages.Show(text, editor::kEditorCaption, icon, ui::Buttons::Ok);
}

// Checks run in order and stop at the first failure with a message: empty name, name over 14 (17
// units reports 3 over), pen name in details mode, description over 500, then description under
// 16. Only when every check passes are the fields written into properties.
bool CBookReviewCommitDlg::Accept(library::NewBookProperties& properties) {
    const QString name = m_name->text();
    if (name.isEmpty()) {
        Show("名称不允许为空！", ui::Icon::None);
        return false;
    }
    if (name.size() > kLongestName) {
        Show("作品名称超长\r\n超长" + std::to_string(name.size() - kLongestName) + "个字符",
             ui::Icon::None);
        return false;
    }
    if (m_details && !AcceptPenName()) {
        return false;
    }
    const QString description = m_description->toPlainText();
    if (description.size() > kLongestDescription) {
        Show("作品简介超长\r\n超长" + std::to_string(description.size() - kLongestDescription) +
                 "个字符",
             ui::Icon::None);
        return false;
    }
    if (description.size() < kShortestDescription) {
        Show("请提交15~500个字符的作品简介", ui::Icon::Error);
        return false;
    }
    properties.name = name.toStdString();
    properties.penName = m_penName->text().toStdString();
    // In details mode the type stays as Prepare received it, since the box is disabled there.
    properties.type = m_details ? m_result.type : m_type->currentData().toInt();
    properties.label = m_genre->currentData().toString().toStdString();
    properties.style = m_style->currentData().toString().toStdString();
    properties.description = description.toStdString();
    // A cover address ending in "_1" loses those two characters, e.g. "abc_1" becomes "abc"; any
    // other address is kept as it is.
    std::string cover = properties.cover;
    if (cover.size() >= 2 && cover.compare(cover.size() - 2, 2, "_1") == 0) {
        cover.resize(cover.size() - 2);
    }
    properties.cover = cover;
    return true;
}

// Always starts from the create form, then fills it from properties; properties changes only when
// the dialog is accepted.
bool CBookReviewCommitDlg::Ask(library::NewBookProperties& properties) {
    PrepareCreate();
    Prepare(properties);
    adjustSize();
    if (QWidget* owner = parentWidget()) {
        move(owner->geometry().center() - rect().center());
    }
    // Each showing starts at the name, not where the last one was left.
    m_name->setFocus(Qt::OtherFocusReason);
    if (exec() != QDialog::Accepted) {
        return false;
    }
    properties = m_result;
    return true;
}

// ---- The submit form ----

struct CBookReviewCommitDlg::SubmitForm {
    // setup and services are replaced at each PrepareSubmit; the widget pointers are set once by
    // BuildSubmitForm and the widgets belong to the dialog as their Qt parent.
    SubmitSetup setup;
    services::CAppService* services = nullptr;
    QTreeWidget* chapters = nullptr;
    QLabel* chaptersLabel = nullptr;
    QPlainTextEdit* remark = nullptr;
    QLabel* statistics = nullptr;
    QPushButton* bookTypes = nullptr;
};

// Defined here, where SubmitForm is complete, so the unique_ptr can delete it.
CBookReviewCommitDlg::~CBookReviewCommitDlg() = default;

void CBookReviewCommitDlg::SetCoverSource(web::CloudFileManager* files) {
    m_cover->SetSource(files);
}

// -1 while no submit form has been made.
std::int64_t CBookReviewCommitDlg::SubmitBookId() const {
    return m_submit ? m_submit->setup.entry.bookId : -1;
}

QTreeWidget* CBookReviewCommitDlg::SubmitChapterList() const {
    return m_submit ? m_submit->chapters : nullptr;
}

QPlainTextEdit* CBookReviewCommitDlg::RemarkEdit() const {
    return m_submit ? m_submit->remark : nullptr;
}

QLabel* CBookReviewCommitDlg::StatisticsLabel() const {
    return m_submit ? m_submit->statistics : nullptr;
}

void CBookReviewCommitDlg::BuildSubmitForm() {
    // Expects the dialog's layout to be the QVBoxLayout set in the constructor, whose last item is
    // the button row.
    auto* outer = qobject_cast<QVBoxLayout*>(layout());
    auto* form = new QFormLayout;
    m_submit->statistics = new QLabel(this);
    m_submit->statistics->setObjectName(QStringLiteral("static1107"));
    m_submit->chapters = new QTreeWidget(this);
    m_submit->chapters->setObjectName(QStringLiteral("list1023"));
    m_submit->chapters->setColumnCount(2);
    m_submit->chapters->setHeaderLabels({QStringLiteral("章节"), QStringLiteral("名称")});
    m_submit->chapters->setRootIsDecorated(false);
    m_submit->chapters->setColumnWidth(0, 80);
    m_submit->chapters->setColumnWidth(1, 220);
    m_submit->chapters->setMinimumHeight(120);
    m_submit->chaptersLabel = new QLabel(QStringLiteral("提审章节"), this);
    m_submit->remark = new QPlainTextEdit(this);
    m_submit->remark->setObjectName(QStringLiteral("edit1083"));
    m_submit->remark->setTabChangesFocus(true);
    m_submit->remark->setMaximumHeight(70);
    m_submit->bookTypes = new QPushButton(QStringLiteral("作品类型说明"), this);
    connect(m_submit->bookTypes, &QPushButton::clicked, this, [this] {
        if (m_submit->setup.showBookTypes) {
            m_submit->setup.showBookTypes();
        }
    });
    form->addRow(QStringLiteral("统计"), m_submit->statistics);
    form->addRow(m_submit->chaptersLabel, m_submit->chapters);
    form->addRow(QStringLiteral("备    注"), m_submit->remark);
    form->addRow(QString(), m_submit->bookTypes);
    // Above the buttons, below the book's properties.
    outer->insertLayout(outer->count() - 1, form);
}

// Makes the submit form on the first call only, then refills every field from the setup's entry
// and book on each call; m_submitted is cleared for the new submission.
void CBookReviewCommitDlg::PrepareSubmit(SubmitSetup setup, services::CAppService& services) {
    const bool first = !m_submit;
    if (first) {
        m_submit = std::make_unique<SubmitForm>();
    }
    m_submit->setup = std::move(setup);
    m_submit->services = &services;
    m_submitted = false;
    if (first) {
        BuildSubmitForm();
    }
    const BookInfo& entry = m_submit->setup.entry;
    const book::CBook* book = m_submit->setup.book;
    setWindowTitle(QStringLiteral("提交审核..."));
    m_create->setText(QStringLiteral("提交审核"));

    library::NewBookProperties properties;
    // Type 1 stays 1; any other entry type becomes 0.
    properties.type = entry.type == 1 ? 1 : 0;
    properties.name = entry.name;
    properties.label = entry.label;
    properties.style = entry.style;
    properties.description = entry.description;
    properties.cover = entry.cover;
    if (book != nullptr) {
        book::JsonValues values;
        // The pen name comes from the book's extend info when that parses; otherwise it stays
        // empty and Submit refuses it.
        if (book::ParseJsonValues(book->GetExtendInfo(), values)) {
            properties.penName = values["penname"];
        }
    }
    Prepare(properties);
    // The type was chosen at creation; here it is only shown.
    m_type->setEnabled(false);
    // A signed book that is online keeps its name and pen name.
    const bool fixed = (entry.signState == 1 || entry.signState == 2) && entry.onlineState == 1;
    m_name->setReadOnly(fixed);
    m_penName->setReadOnly(fixed);
    // As the details form shows it: the entry's cover from the file cache.
    m_cover->ShowCover(entry.cover);

    m_submit->chapters->clear();
    // Lists chapters firstChapter to lastChapter inclusive, numbered from 1 for display, so index
    // 0 shows as "第1章". With no book, or firstChapter after lastChapter, the list stays empty.
    for (int e = m_submit->setup.firstChapter; book != nullptr && e <= m_submit->setup.lastChapter;
         ++e) {
        const std::string name = book->GetChapterName(e);
        new QTreeWidgetItem(m_submit->chapters,
                            {QStringLiteral("第%1章").arg(e + 1),
                             name.empty() ? QStringLiteral("未命名") : Q(name)});
    }
    // The chapter list and its label show only for a long serial, type 1.
    const bool longBook = entry.type == 1;
    m_submit->chapters->setVisible(longBook);
    m_submit->chaptersLabel->setVisible(longBook);
    m_submit->remark->clear();

    // Characters and branches are summed over all chapters; endings and waits come from the
    // totals. Without a book the label keeps its previous text.
    if (book != nullptr) {
        BookStatistics stats;
        stats.Compute(*book);
        int characters = 0;
        int branches = 0;
        for (const ChapterStats& record : stats.Chapters()) {
            characters += record.characters;
            branches += record.branches;
        }
        m_submit->statistics->setText(
            QStringLiteral("总文字数：%1    总选项数：%2    结局数：%3    "
                           "剧情等待数：%4")
                .arg(characters)
                .arg(branches)
                .arg(stats.Totals().storyLineEnds)
                .arg(stats.Totals().storyWaits));
    }
    adjustSize();
    if (QWidget* owner = parentWidget()) {
        move(owner->geometry().center() - rect().center());
    }
}

// Empty entries in the taken list are skipped, so they never match.
bool CBookReviewCommitDlg::CheckPenName(const std::string& penName) {
    if (penName.empty()) {
        Show("“笔名”不得为空，请设置!", ui::Icon::Error);
        return false;
    }
    for (const std::string& taken : m_submit->setup.takenPenNames) {
        if (!taken.empty() && taken == penName) {
            Show("此笔名已被占用，请重新设置", ui::Icon::Error);
            return false;
        }
    }
    return true;
}

// Each step stops the submission at the first failure after showing why. The book must still exist
// and have a cover. The genre is saved when it changed and the book is neither published nor in
// review. Then the pen name is checked and set and the extend info updated. Name, description and
// style are each saved only when they differ from the entry. Saves already made stay made when a
// later step fails.
bool CBookReviewCommitDlg::Submit() {
    if (!m_submit) {
        return false;
    }
    SubmitSetup& setup = m_submit->setup;
    services::CAppService& services = *m_submit->services;
    const std::int64_t id = setup.entry.bookId;
    const std::optional<BookInfo> found = services.FindBook(id);
    if (!found || setup.book == nullptr) {
        Show(std::string("提交审核失败 ,err:") + "书本不存在!", ui::Icon::None);
        return false;
    }
    BookInfo entry = *found;
    // Runs the setup's saveToServer hook when there is one; its result is ignored at every call.
    auto save = [&setup] { return setup.saveToServer ? setup.saveToServer() : true; };
    // The cover is checked on the service's entry, not on the form.
    if (entry.cover.empty()) {
        Show("提审失败，请设置封面!", ui::Icon::Error);
        return false;
    }
    const std::string label = m_genre->currentData().toString().toStdString();
    if (entry.published != 1 && entry.reviewState != 1 && label != entry.label) {
        const core::ServiceResult result = services.SetMyBookLabel(id, label);
        if (!result) {
            Show("保存“作品类别”失败,请稍后重试!\r\nERR:" + result.error, ui::Icon::Error);
            return false;
        }
        (void)save();
    }
    const std::string penName = m_penName->text().toStdString();
    if (!CheckPenName(penName)) {
        return false;
    }
    const QString name = m_name->text();
    const QString description = m_description->toPlainText();
    if (name.isEmpty()) {
        Show("“作品名称”不得为空，请设置!", ui::Icon::Error);
        return false;
    }
    if (description.isEmpty()) {
        Show("“作品简介”不得为空，请设置!", ui::Icon::Error);
        return false;
    }
    // The pen name is sent on every submit, changed or not.
    if (!services.SetMyBookAuthorPenName(id, penName)) {
        return false; // the service has said why
    }
    // penname is always written into the extend info; comment is written only for a non-empty
    // remark, so an existing comment value is otherwise left as it is.
    std::string extendInfo = setup.book->GetExtendInfo();
    (void)book::SetJsonValue(extendInfo, "penname", penName);
    const std::string remark = m_submit->remark->toPlainText().toStdString();
    if (!remark.empty()) {
        (void)book::SetJsonValue(extendInfo, "comment", remark);
    }
    (void)setup.book->SetExtendInfo(extendInfo);
    const std::string nameText = name.toStdString();
    if (nameText != entry.name) {
        const core::ServiceResult result = services.SetMyBookName(id, nameText);
        if (!result) {
            Show("保存“作品名称”失败,请稍后重试!\r\nERR:" + result.error, ui::Icon::None);
            return false;
        }
        (void)setup.book->SetName(nameText);
        (void)save();
    }
    // The description length is checked only after the name save, so a too-long description still
    // leaves a new name stored.
    if (description.size() > kLongestDescription) {
        Show("保存“作品简介”失败,描述超长!\r\n超长" +
                 std::to_string(description.size() - kLongestDescription) + "个字符",
             ui::Icon::Error);
        return false;
    }
    if (description.size() < kShortestDescription) {
        Show("请提交15~500个字符的作品简介", ui::Icon::Error);
        return false;
    }
    const std::string descriptionText = description.toStdString();
    if (descriptionText != entry.description) {
        const core::ServiceResult result = services.SetMyBookDesc(id, descriptionText);
        if (!result) {
            Show("保存“作品简介”失败,请稍后重试!\r\nERR:" + result.error, ui::Icon::None);
            return false;
        }
        (void)save();
    }
    const std::string style = m_style->currentData().toString().toStdString();
    if (style != entry.style) {
        const core::ServiceResult result = services.SetMyBookStyle(id, style);
        if (!result) {
            Show("保存“样式”失败,请稍后重试!\r\nERR:" + result.error, ui::Icon::None);
            return false;
        }
        (void)save();
    }
    // Every chapter name is sent, not only the listed range; empty names are sent as "未命名".
    std::vector<std::string> chapterNames;
    for (int e = 0; e < setup.book->GetChapterCount(); ++e) {
        const std::string chapterName = setup.book->GetChapterName(e);
        chapterNames.push_back(chapterName.empty() ? "未命名" : chapterName);
    }
    // The saves above moved the server's version on: send the current one.
    const std::uint32_t version = services.FindBook(id).value_or(entry).version;
    // The last chapter index is sent, with a negative one sent as 0; when the book can no longer
    // be found, the version read at the start is used.
    const core::ServiceResult result = services.RequestMyBookReviewCommit(
        id, version, static_cast<std::uint32_t>(std::max(setup.lastChapter, 0)), chapterNames);
    if (!result) {
        Show("提交审核失败 ,err:" + result.error, ui::Icon::Error);
        return false;
    }
    (void)save();
    Show("提交审核成功，请耐心等待审核结果", ui::Icon::None);
    // m_submitted marks success, and the dialog ends with Accepted here.
    m_submitted = true;
    m_clicks.RecordClick("btn_bookreview_done", std::to_string(id));
    QDialog::accept();
    return true;
}

} // namespace publishing
