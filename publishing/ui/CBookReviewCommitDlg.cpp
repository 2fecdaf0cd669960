#include "publishing/ui/CBookReviewCommitDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace publishing {

namespace {

constexpr const char* kCaption = "Yarnly编辑器";
constexpr int kLongestName = 14;
constexpr int kShortestDescription = 16;
constexpr int kLongestDescription = 500;

// What the boxes offer when the catalogues could not be fetched.
const std::vector<CBookReviewCommitDlg::Choice> kBuiltInLabels = {
    {"都市", "都市"}, {"玄幻", "玄幻"}, {"悬疑", "悬疑"}, {"言情", "言情"}, {"科幻", "科幻"}};
const std::vector<CBookReviewCommitDlg::Choice> kBuiltInStyles = {{"default", "默认"}};

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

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
    m_type->addItem(QStringLiteral("长篇连载"), 1);
    m_type->addItem(QStringLiteral("中短篇完本"), 0);
    m_genre = new QComboBox(this);
    m_genre->setObjectName(QStringLiteral("combo1078"));
    m_style = new QComboBox(this);
    m_style->setObjectName(QStringLiteral("combo1027"));
    m_cover = new QLabel(QStringLiteral("暂无封面"), this);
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
    form->addRow(QStringLiteral("封面"), m_cover);
    auto* descriptionRow = new QHBoxLayout;
    descriptionRow->addWidget(m_counter);
    descriptionRow->addWidget(new QLabel(QStringLiteral("(15-500字)"), this));
    descriptionRow->addStretch(1);
    form->addRow(QStringLiteral("作品简介"), m_description);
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
    connect(m_create, &QPushButton::clicked, this, [this] {
        if (Accept(m_result)) {
            accept();
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateCounter();
}

void CBookReviewCommitDlg::reject() {
    // The cancel button, Esc and the close box all leave the same way.
    if (m_details) {
        m_clicks.RecordClick("btn_bookdetail_cancel", std::to_string(m_context.bookId));
    } else {
        m_clicks.RecordClick("btn_newbook_cancel", "-1");
    }
    QDialog::reject();
}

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
    Prepare(values);
    m_details = true;
    m_context = context;
    setWindowTitle(QStringLiteral("详情..."));
    m_create->setText(QStringLiteral("保存"));
    // The type is shown; this form never changes it.
    m_type->setEnabled(false);
    m_name->setReadOnly(context.namesReadOnly);
    m_penName->setReadOnly(context.namesReadOnly);
    m_cover->setText(values.cover.empty() ? QStringLiteral("暂无封面") : Q(values.cover));
}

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
    adjustSize();
    if (QWidget* owner = parentWidget()) {
        move(owner->geometry().center() - rect().center());
    }
    const bool ok = exec() == QDialog::Accepted;
    if (ok) {
        values = m_result;
    }
    PrepareCreate();
    return ok;
}

void CBookReviewCommitDlg::SetCatalogues(std::vector<Choice> labels, std::vector<Choice> styles) {
    if (!labels.empty()) {
        m_labels = std::move(labels);
    }
    if (!styles.empty()) {
        m_styles = std::move(styles);
    }
}

void CBookReviewCommitDlg::Prepare(const library::NewBookProperties& properties) {
    m_name->setText(Q(properties.name));
    m_penName->setText(Q(properties.penName));
    m_type->setCurrentIndex(properties.type == 0 ? 1 : 0);
    m_genre->clear();
    for (const Choice& label : m_labels) {
        m_genre->addItem(Q(label.second), Q(label.first));
    }
    // A value the catalogue does not offer (any more) is kept as it is, so
    // that confirming without a change changes nothing.
    if (!properties.label.empty() && m_genre->findData(Q(properties.label)) < 0) {
        m_genre->addItem(Q(properties.label), Q(properties.label));
    }
    const int genre = m_genre->findData(Q(properties.label));
    m_genre->setCurrentIndex(genre >= 0 ? genre : 0);
    m_style->clear();
    int number = 1;
    for (const Choice& style : m_styles) {
        m_style->addItem(QString::number(number++) + QStringLiteral(".") + Q(style.second),
                         Q(style.first));
    }
    if (!properties.style.empty() && m_style->findData(Q(properties.style)) < 0) {
        m_style->addItem(QString::number(number) + QStringLiteral(".") + Q(properties.style),
                         Q(properties.style));
    }
    const int style = m_style->findData(Q(properties.style));
    m_style->setCurrentIndex(style >= 0 ? style : 0);
    m_description->setPlainText(Q(properties.description));
    m_result = properties;
    UpdateCounter();
}

void CBookReviewCommitDlg::UpdateCounter() {
    m_counter->setText(QStringLiteral("已输入%1字").arg(m_description->toPlainText().size()));
}

void CBookReviewCommitDlg::Show(const std::string& text, ui::Icon icon) {
    m_messages.Show(text, kCaption, icon, ui::Buttons::Ok);
}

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
    properties.type = m_details ? m_result.type : m_type->currentData().toInt();
    properties.label = m_genre->currentData().toString().toStdString();
    properties.style = m_style->currentData().toString().toStdString();
    properties.description = description.toStdString();
    std::string cover = properties.cover;
    if (cover.size() >= 2 && cover.compare(cover.size() - 2, 2, "_1") == 0) {
        cover.resize(cover.size() - 2);
    }
    properties.cover = cover;
    return true;
}

bool CBookReviewCommitDlg::Ask(library::NewBookProperties& properties) {
    PrepareCreate();
    Prepare(properties);
    adjustSize();
    if (QWidget* owner = parentWidget()) {
        move(owner->geometry().center() - rect().center());
    }
    if (exec() != QDialog::Accepted) {
        return false;
    }
    properties = m_result;
    return true;
}

} // namespace publishing
