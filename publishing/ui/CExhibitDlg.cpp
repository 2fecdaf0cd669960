/*
 * Runs the cover maker. The author picks a background and an optional portrait from two paged
 * image catalogues, places and styles texts on a CoverCanvas, and Finish renders the canvas to a
 * JPEG plus a 210x280 copy and uploads both. The CoverLayout in m_layout holds the texts,
 * pictures, selection and zoom, and the canvas draws from it; handlers change the layout first,
 * then refresh the text list (FillList), the side panel (UpdatePanel) and the canvas. Pictures
 * come through the CloudFileManager cache: LookAtPictures loads cached files, queues missing ones
 * and polls on a 200 ms timer while any are pending. The upload runs through a CoverUpload built
 * over a QtGuiThread; on success both files go into the cache, the returned fid is kept in
 * m_address and the dialog accepts.
 */
#include "publishing/ui/CExhibitDlg.h"

#include "editor/EditorEnvironment.h"
#include "editor/ui/CInputDlg.h"
#include "editor/ui/QtGuiThread.h"
#include "publishing/CoverUpload.h"
#include "publishing/ui/CoverCanvas.h"
#include "publishing/ui/CoverPicture.h"
#include "publishing/ui/CoverTextPath.h"
#include "publishing/ui/DialogText.h"
#include "web/CloudFileManager.h"
#include "web/ImageCatalogue.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFile>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

namespace publishing {

namespace {

// The catalogue's type numbers for backgrounds and for portraits; ShowPage, FillThumbnails and
// ChooseThumbnail pick one from the current tab.
constexpr int kBackgroundType = 1;
constexpr int kPortraitType = 0;
// Size of the small copy that Finish makes; the full render is stretched to it without keeping the
// aspect ratio.
constexpr int kSmallWidth = 210;
constexpr int kSmallHeight = 280;
// Catalogue pictures are a few hundred pixels a side; refuse to decode
// anything far larger that a server might hand out.
constexpr int kLargestPicture = 4096;
// The thumbnail buttons, row by row, as the dialog numbers them.
constexpr std::array<int, CExhibitDlg::kPageSize> kThumbnailIds = {1039, 1043, 1040, 1044, 1041,
                                                                   1045, 1042, 1046, 1049};

// With auto-default off, a button that has focus does not become the dialog's target for Enter.
QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

// m_upload is handed *m_gui, so m_gui must already exist when m_upload is made.
CExhibitDlg::CExhibitDlg(web::CloudFileManager& files, web::ImageCatalogue& images,
                         ui::MessageBox& messages, const std::string& bookName, QWidget* parent)
    : QDialog(parent), m_files(files), m_images(images), m_messages(messages),
      m_layout(CoverCanvas::CanvasRect()), m_gui(std::make_unique<editor::QtGuiThread>(this)),
      m_upload(std::make_unique<CoverUpload>(files, *m_gui)) {
    setWindowTitle(QStringLiteral("封面设置"));
    BuildWidgets();
    m_pictureTimer = new QTimer(this);
    m_pictureTimer->setInterval(200);
    connect(m_pictureTimer, &QTimer::timeout, this, [this] { LookAtPictures(false); });

    // The lists may fail to come; the maker then offers what the store holds.
    (void)m_images.RefreshImages(-1);
    // The book name becomes the first text item and is measured at once, so the canvas has its
    // bounds.
    if (!bookName.empty()) {
        const int index = m_layout.AddText(bookName);
        Remeasure(index);
    }
    // Any selection left over from adding the name is dropped, so the panel starts with every text
    // control disabled.
    m_layout.ClearSelection();
    FillList();
    UpdatePanel();
    // Starting on the backgrounds tab also fills the first page of thumbnails.
    ShowTab(Tab::Backgrounds);
    adjustSize();
    // Placed after adjustSize, so the final size is the one centred on the owner.
    if (QWidget* owner = parentWidget()) {
        move(owner->geometry().center() - rect().center());
    }
}

CExhibitDlg::~CExhibitDlg() {
    // The upload's worker is joined before the widgets it reports to go.
    m_upload.reset();
}

void CExhibitDlg::BuildWidgets() {
    // Left: the two catalogues, nine thumbnails a page.
    m_backgroundsTab = Button(QStringLiteral("背景"), "button1050", this);
    m_portraitsTab = Button(QStringLiteral("头像"), "button1051", this);
    auto* tabs = new QHBoxLayout;
    tabs->addWidget(m_backgroundsTab);
    tabs->addWidget(m_portraitsTab);
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    // Slots run row by row, three to a row: slot 4 sits in row 1, column 1. Its click passes the
    // slot, not the picture, so ChooseThumbnail looks the fid up again on the current page.
    for (int slot = 0; slot < kPageSize; ++slot) {
        auto* thumbnail = new CoverPicture(this);
        thumbnail->setObjectName(QStringLiteral("thumb%1").arg(kThumbnailIds[slot]));
        thumbnail->setFixedSize(72, 96);
        thumbnail->setFrameShape(QFrame::StyledPanel);
        thumbnail->setCursor(Qt::PointingHandCursor);
        // Thumbnails load through the same file manager as the canvas pictures.
        thumbnail->SetSource(&m_files);
        connect(thumbnail, &CoverPicture::clicked, this, [this, slot] { ChooseThumbnail(slot); });
        m_thumbnails[static_cast<std::size_t>(slot)] = thumbnail;
        grid->addWidget(thumbnail, slot / 3, slot % 3);
    }
    m_previous = Button(QStringLiteral("<"), "button1048", this);
    m_next = Button(QStringLiteral(">"), "button1047", this);
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("static1052"));
    m_pageLabel->setAlignment(Qt::AlignCenter);
    auto* paging = new QHBoxLayout;
    paging->addWidget(m_previous);
    paging->addWidget(m_pageLabel, 1);
    paging->addWidget(m_next);
    auto* pictures = new QVBoxLayout;
    pictures->addLayout(tabs);
    pictures->addLayout(grid);
    pictures->addLayout(paging);
    pictures->addStretch(1);

    // Middle: the canvas.
    m_canvas = new CoverCanvas(m_layout, this);

    // Right: the texts and the selected item.
    m_textEdit = new QLineEdit(this);
    m_textEdit->setObjectName(QStringLiteral("edit1000"));
    m_add = Button(QStringLiteral("添加"), "button1062", this);
    auto* adding = new QHBoxLayout;
    adding->addWidget(m_textEdit, 1);
    adding->addWidget(m_add);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("list1058"));
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({QStringLiteral("文字")});
    m_list->setColumnWidth(0, 220);
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setMinimumWidth(230);
    m_list->setMinimumHeight(110);

    // The name and size edits are display only; UpdatePanel keeps them disabled.
    m_fontName = new QLineEdit(this);
    m_fontName->setObjectName(QStringLiteral("edit1063"));
    m_fontSize = new QLineEdit(this);
    m_fontSize->setObjectName(QStringLiteral("edit1066"));
    m_fontSize->setMaximumWidth(60);
    m_fontButton = Button(QStringLiteral("选择"), "button1065", this);
    m_bold = new QCheckBox(QStringLiteral("粗体"), this);
    m_bold->setObjectName(QStringLiteral("check1019"));
    m_italic = new QCheckBox(QStringLiteral("斜体"), this);
    m_italic->setObjectName(QStringLiteral("check1018"));
    m_vertical = new QCheckBox(QStringLiteral("竖排"), this);
    m_vertical->setObjectName(QStringLiteral("check1017"));
    m_colourButton = Button(QStringLiteral("颜色"), "button1069", this);
    auto* item = new QGroupBox(QStringLiteral("选中的文字"), this);
    auto* itemGrid = new QGridLayout(item);
    itemGrid->addWidget(new QLabel(QStringLiteral("字体"), item), 0, 0);
    itemGrid->addWidget(m_fontName, 0, 1, 1, 2);
    itemGrid->addWidget(m_fontButton, 0, 3);
    itemGrid->addWidget(new QLabel(QStringLiteral("大小"), item), 1, 0);
    itemGrid->addWidget(m_fontSize, 1, 1);
    itemGrid->addWidget(m_colourButton, 1, 3);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(m_bold);
    boxes->addWidget(m_italic);
    boxes->addWidget(m_vertical);
    boxes->addStretch(1);
    itemGrid->addLayout(boxes, 2, 0, 1, 4);

    m_zoomIn = Button(QStringLiteral("放大"), "button1059", this);
    m_zoomOut = Button(QStringLiteral("缩小"), "button1056", this);
    m_zoomLabel = new QLabel(this);
    m_zoomLabel->setObjectName(QStringLiteral("static1060"));
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    m_zoomLabel->setMinimumWidth(48);
    m_removePortrait = Button(QStringLiteral("删除头像"), "button1061", this);
    // Shown only with the portrait selected, without moving anything else.
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_zoomIn, m_zoomOut, m_zoomLabel, m_removePortrait}) {
        QSizePolicy policy = control->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        control->setSizePolicy(policy);
    }
    auto* zoom = new QHBoxLayout;
    zoom->addWidget(m_zoomOut);
    zoom->addWidget(m_zoomLabel);
    zoom->addWidget(m_zoomIn);
    zoom->addStretch(1);
    zoom->addWidget(m_removePortrait);

    auto* texts = new QVBoxLayout;
    texts->addLayout(adding);
    texts->addWidget(m_list, 1);
    texts->addWidget(item);
    texts->addLayout(zoom);

    // The bar is visible only during an upload, to the left of the buttons.
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setVisible(false);
    m_finish = Button(QStringLiteral("完成"), "button1", this);
    m_cancel = Button(QStringLiteral("取消"), "button2", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_progress, 1);
    buttons->addStretch(1);
    buttons->addWidget(m_finish);
    buttons->addWidget(m_cancel);

    auto* columns = new QHBoxLayout;
    columns->addLayout(pictures);
    columns->addWidget(m_canvas, 0, Qt::AlignTop);
    columns->addLayout(texts);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(columns);
    outer->addLayout(buttons);

    m_textMenu = new QMenu(this);
    m_textMenu->setObjectName(QStringLiteral("menu5"));
    // Every menu entry acts on the layout's selected text, which the context-menu handler sets to
    // the clicked row before the menu opens.
    m_textMenu->addAction(QStringLiteral("编辑(&E)"), this,
                          [this] { EditText(m_layout.SelectedText()); });
    m_textMenu->addAction(QStringLiteral("删除(&D)"), this, &CExhibitDlg::RemoveSelectedText);
    // The canvas is redrawn only when ResetText reports a change.
    m_textMenu->addAction(QStringLiteral("复位(&R)"), this, [this] {
        if (m_layout.ResetText(m_layout.SelectedText())) {
            m_canvas->update();
        }
    });
    m_textMenu->addAction(QStringLiteral("字体(&F)"), this, &CExhibitDlg::ChooseFont);
    m_textMenu->addAction(QStringLiteral("颜色(&C)"), this, &CExhibitDlg::ChooseColour);
    m_portraitMenu = new QMenu(this);
    m_portraitMenu->setObjectName(QStringLiteral("menu16"));
    m_portraitMenu->addAction(QStringLiteral("删除"), this, &CExhibitDlg::RemovePortrait);

    connect(m_backgroundsTab, &QPushButton::clicked, this, [this] { ShowTab(Tab::Backgrounds); });
    connect(m_portraitsTab, &QPushButton::clicked, this, [this] { ShowTab(Tab::Portraits); });
    connect(m_previous, &QPushButton::clicked, this, [this] { ShowPage(Page() - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { ShowPage(Page() + 1); });
    // AddText returns a negative index when it refuses the text; the edit then keeps what was
    // typed.
    connect(m_add, &QPushButton::clicked, this, [this] {
        const int index = m_layout.AddText(m_textEdit->text().toStdString());
        if (index < 0) {
            return;
        }
        Remeasure(index);
        FillList();
        UpdatePanel();
        m_textEdit->clear();
        m_canvas->update();
    });
    // Enter in the text edit adds the text, just like the 添加 button.
    connect(m_textEdit, &QLineEdit::returnPressed, m_add, &QPushButton::click);
    // FillList builds one row per layout text, in order, so the row index is the text index.
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row) {
        m_layout.SelectText(m_list->indexOfTopLevelItem(row));
        UpdatePanel();
        m_canvas->update();
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* row) { EditText(m_list->indexOfTopLevelItem(row)); });
    // The menu opens only over a row that is selected; elsewhere a right click does nothing.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        QTreeWidgetItem* row = m_list->itemAt(at);
        if (row == nullptr || !row->isSelected()) {
            return;
        }
        m_layout.SelectText(m_list->indexOfTopLevelItem(row));
        UpdatePanel();
        m_textMenu->exec(m_list->viewport()->mapToGlobal(at));
    });
    connect(m_fontButton, &QPushButton::clicked, this, &CExhibitDlg::ChooseFont);
    connect(m_colourButton, &QPushButton::clicked, this, &CExhibitDlg::ChooseColour);
    // flag wraps a change to the selected text: without a selection it does nothing; otherwise it
    // applies the change, measures the text again (bold, italic and vertical text change its
    // bounds) and redraws.
    const auto flag = [this](auto change) {
        return [this, change](bool checked) {
            const int index = m_layout.SelectedText();
            CoverText* item = m_layout.Text(index);
            if (item == nullptr) {
                return;
            }
            change(*item, checked);
            Remeasure(index);
            m_canvas->update();
        };
    };
    connect(m_bold, &QCheckBox::clicked, this,
            flag([](CoverText& item, bool on) { item.font.weight = on ? 700 : 400; }));
    connect(m_italic, &QCheckBox::clicked, this,
            flag([](CoverText& item, bool on) { item.font.italic = on; }));
    connect(m_vertical, &QCheckBox::clicked, this,
            flag([](CoverText& item, bool on) { item.vertical = on; }));
    // ZoomIn and ZoomOut report whether the zoom changed, and the label and canvas are refreshed
    // only then.
    connect(m_zoomIn, &QPushButton::clicked, this, [this] {
        if (m_layout.ZoomIn()) {
            UpdatePanel();
            m_canvas->update();
        }
    });
    connect(m_zoomOut, &QPushButton::clicked, this, [this] {
        if (m_layout.ZoomOut()) {
            UpdatePanel();
            m_canvas->update();
        }
    });
    connect(m_removePortrait, &QPushButton::clicked, this, &CExhibitDlg::RemovePortrait);
    // A selection made on the canvas is mirrored into the list and the panel.
    connect(m_canvas, &CoverCanvas::selectionChanged, this, [this] {
        FillList();
        UpdatePanel();
    });
    connect(m_canvas, &CoverCanvas::rightReleased, this, &CExhibitDlg::OnRightRelease);
    connect(m_finish, &QPushButton::clicked, this, [this] { (void)Finish(); });
    connect(m_cancel, &QPushButton::clicked, this, &CExhibitDlg::reject);
}

QPushButton* CExhibitDlg::TabButton(Tab tab) const {
    return tab == Tab::Backgrounds ? m_backgroundsTab : m_portraitsTab;
}

// Both buttons get a full style sheet, so the marked one differs only in colour.
void CExhibitDlg::ShowTab(Tab tab) {
    m_tab = tab;
    // Both buttons are styled alike, so that the marked one keeps its size.
    const QString active = QStringLiteral("QPushButton { background-color: rgb(0,128,0); "
                                          "color: white; border: 1px solid rgb(0,96,0); "
                                          "border-radius: 3px; padding: 4px 12px; }");
    const QString idle = QStringLiteral("QPushButton { background-color: palette(button); "
                                        "border: 1px solid palette(mid); border-radius: 3px; "
                                        "padding: 4px 12px; }");
    m_backgroundsTab->setStyleSheet(tab == Tab::Backgrounds ? active : idle);
    m_portraitsTab->setStyleSheet(tab == Tab::Portraits ? active : idle);
    // Opening the portraits tab also selects the portrait when SelectPortrait succeeds, so the
    // zoom controls appear.
    if (tab == Tab::Portraits && m_layout.SelectPortrait()) {
        FillList();
        UpdatePanel();
        m_canvas->update();
    }
    FillThumbnails();
}

// Each tab keeps its own page: index 0 is backgrounds, 1 is portraits.
int CExhibitDlg::Page() const {
    return m_pages[m_tab == Tab::Backgrounds ? 0 : 1];
}

void CExhibitDlg::ShowPage(int page) {
    const int type = m_tab == Tab::Backgrounds ? kBackgroundType : kPortraitType;
    const int count = m_images.GetImageCount(type);
    // Last page index: 19 pictures in pages of 9 give (19-1)/9 = 2, so pages 0 to 2; with no
    // pictures the only page is 0.
    const int last = count == 0 ? 0 : (count - 1) / kPageSize;
    m_pages[m_tab == Tab::Backgrounds ? 0 : 1] = std::clamp(page, 0, last);
    FillThumbnails();
}

void CExhibitDlg::FillThumbnails() {
    const int type = m_tab == Tab::Backgrounds ? kBackgroundType : kPortraitType;
    const int count = m_images.GetImageCount(type);
    const int page = Page();
    for (int slot = 0; slot < kPageSize; ++slot) {
        CoverPicture* thumbnail = m_thumbnails[static_cast<std::size_t>(slot)];
        // Slots past the end of the catalogue get an empty fid and are hidden.
        const std::string fid = m_images.GetImageFid(type, page * kPageSize + slot);
        thumbnail->setVisible(!fid.empty());
        if (!fid.empty()) {
            // The catalogue's thumbnail is the second file of its upload.
            thumbnail->ShowCover(fid);
        }
    }
    // With 19 pictures on page 1, 9+9=18 < 19 keeps > enabled, and the label reads 2/3.
    m_next->setEnabled(page * kPageSize + kPageSize < count);
    m_previous->setEnabled(page > 0);
    const int pages = (count + kPageSize - 1) / kPageSize;
    m_pageLabel->setText(count == 0 ? QStringLiteral("0/0")
                                    : QStringLiteral("%1/%2").arg(page + 1).arg(pages));
}

void CExhibitDlg::ChooseThumbnail(int slot) {
    const int type = m_tab == Tab::Backgrounds ? kBackgroundType : kPortraitType;
    const std::string fid = m_images.GetImageFid(type, Page() * kPageSize + slot);
    if (fid.empty()) {
        return;
    }
    if (m_tab == Tab::Backgrounds) {
        m_layout.SetBackground(fid);
    } else {
        m_layout.SetPortrait(fid);
        FillList();
        UpdatePanel();
    }
    // retry is true because the author picked the picture, so one that failed before is asked for
    // again.
    LookAtPictures(true);
    m_canvas->update();
}

void CExhibitDlg::FillList() {
    // Signals are blocked so that clearing and refilling the list does not fire its selection
    // signals.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const CoverText& item : m_layout.Texts()) {
        new QTreeWidgetItem(m_list, {Q(item.text)});
    }
    const int selected = m_layout.SelectedText();
    if (selected >= 0) {
        m_list->setCurrentItem(m_list->topLevelItem(selected));
    } else {
        m_list->clearSelection();
        m_list->setCurrentItem(nullptr);
    }
}

void CExhibitDlg::UpdatePanel() {
    // With no text selected, item is null and every text control is disabled and cleared.
    const CoverText* item = m_layout.Text(m_layout.SelectedText());
    // The name and size are only shown; the font dialog changes them.
    m_fontName->setEnabled(false);
    m_fontSize->setEnabled(false);
    for (QWidget* control : std::initializer_list<QWidget*>{m_bold, m_italic, m_vertical,
                                                            m_fontButton, m_colourButton}) {
        control->setEnabled(item != nullptr);
    }
    m_bold->setChecked(item != nullptr && item->font.weight == 700);
    m_italic->setChecked(item != nullptr && item->font.italic);
    m_vertical->setChecked(item != nullptr && item->vertical);
    if (item == nullptr) {
        m_fontName->clear();
        m_fontSize->clear();
        m_colourButton->setStyleSheet(QString());
    } else {
        m_fontName->setText(Q(item->font.face));
        // Font heights are stored as negative pixel heights (see ApplyFont); PointSize turns them
        // back into points at the screen's vertical DPI.
        m_fontSize->setText(
            QString::number(CoverLayout::PointSize(item->font.height, logicalDpiY())));
        const QColor colour = CoverTextPath::Colour(item->colour);
        // The colour button is painted in the text's colour, with white lettering on dark colours
        // (lightness below 128) and black lettering otherwise.
        m_colourButton->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; color: %2; }")
                .arg(colour.name(),
                     colour.lightness() < 128 ? QStringLiteral("white") : QStringLiteral("black")));
    }
    // The zoom controls belong to the portrait; for any other selection they are hidden but keep
    // their space.
    const bool portrait = m_layout.GetSelection() == CoverLayout::Selection::Portrait;
    m_zoomIn->setVisible(portrait);
    m_zoomOut->setVisible(portrait);
    m_zoomLabel->setVisible(portrait);
    m_removePortrait->setVisible(portrait);
    m_zoomLabel->setText(QStringLiteral("%1%").arg(m_layout.ZoomX()));
}

// The layout keeps the bounds measured from the text's font and orientation; the panel is
// refreshed even when the index names no text.
void CExhibitDlg::Remeasure(int index) {
    if (const CoverText* item = m_layout.Text(index)) {
        m_layout.SetBounds(index, CoverTextPath::Measure(*item));
    }
    UpdatePanel();
}

void CExhibitDlg::ApplyFont(const QFont& font) {
    const int index = m_layout.SelectedText();
    CoverText* item = m_layout.Text(index);
    if (item == nullptr) {
        return;
    }
    item->font.face = font.family().toStdString();
    // A font given in points is converted at the screen's vertical DPI: 12 pt at 96 dpi gives
    // 12*96/72 = 16 pixels, stored as height -16.
    const int pixels = font.pixelSize() > 0
                           ? font.pixelSize()
                           : static_cast<int>(std::lround(font.pointSizeF() * logicalDpiY() / 72));
    // At least one pixel, so a zero or bad size still gives a drawable height.
    item->font.height = -std::max(1, pixels);
    item->font.weight = font.bold() ? 700 : 400;
    item->font.italic = font.italic();
    Remeasure(index);
    m_canvas->update();
}

void CExhibitDlg::ApplyColour(const QColor& colour) {
    CoverText* item = m_layout.Text(m_layout.SelectedText());
    // A cancelled colour dialog returns an invalid colour, which is ignored here.
    if (item == nullptr || !colour.isValid()) {
        return;
    }
    item->colour = CoverTextPath::ColourRef(colour);
    UpdatePanel();
    m_canvas->update();
}

void CExhibitDlg::ChooseFont() {
    const CoverText* item = m_layout.Text(m_layout.SelectedText());
    if (item == nullptr) {
        return;
    }
    bool ok = false;
    const QFont chosen =
        QFontDialog::getFont(&ok, CoverTextPath::DrawFont(*item), this, QStringLiteral("字体"));
    if (ok) {
        ApplyFont(chosen);
    }
}

void CExhibitDlg::ChooseColour() {
    const CoverText* item = m_layout.Text(m_layout.SelectedText());
    if (item == nullptr) {
        return;
    }
    const QColor chosen =
        QColorDialog::getColor(CoverTextPath::Colour(item->colour), this, QStringLiteral("颜色"));
    if (chosen.isValid()) {
        ApplyColour(chosen);
    }
}

void CExhibitDlg::EditText(int index) {
    CoverText* item = m_layout.Text(index);
    if (item == nullptr) {
        return;
    }
    // The text is edited in a modal input dialog that starts with the current text.
    editor::CInputDlg input(this);
    ui::InputDlgRequest request;
    request.text = item->text;
    const ui::InputDlgResult result = input.Run(request);
    // The item may not end up without a text.
    if (result.code != ui::InputDlg::kOk || result.text.empty()) {
        return;
    }
    // After a change the bounds are measured again and the list shows the new text.
    item->text = result.text;
    Remeasure(index);
    FillList();
    m_canvas->update();
}

void CExhibitDlg::RemoveSelectedText() {
    if (m_layout.RemoveText(m_layout.SelectedText())) {
        FillList();
        UpdatePanel();
        m_canvas->update();
    }
}

void CExhibitDlg::RemovePortrait() {
    m_layout.RemovePortrait();
    FillList();
    UpdatePanel();
    // With the portrait gone, LookAtPictures clears its shown-portrait record and stops the timer
    // when nothing else is pending.
    LookAtPictures(false);
    m_canvas->update();
}

void CExhibitDlg::OnRightRelease(QPoint at) {
    // A right release on the backgrounds tab, or with anything but the portrait selected, drops
    // the selection; only the portrait gets a menu, at the point the canvas reports.
    if (m_tab == Tab::Backgrounds || m_layout.GetSelection() != CoverLayout::Selection::Portrait) {
        m_layout.ClearSelection();
        FillList();
        UpdatePanel();
        m_canvas->update();
        return;
    }
    m_portraitMenu->exec(at);
}

QImage CExhibitDlg::CachedPicture(const std::string& fid) {
    QImageReader reader(Q(m_files.GetLocalPath(fid, 0)));
    // The size is read from the file header before decoding. An unknown size, a side above 4096 or
    // a failed read gives a null image.
    const QSize size = reader.size();
    QImage image;
    if (!size.isValid() || size.width() > kLargestPicture || size.height() > kLargestPicture ||
        !reader.read(&image)) {
        return {};
    }
    return image;
}

// retry: whether a failed download or a picture that did not open is tried again.
void CExhibitDlg::LookAtPictures(bool retry) {
    bool waiting = false;
    // look returns the picture to draw for one fid. It updates shown, the fid already loaded, and
    // sets waiting while a download is pending.
    const auto look = [&](const std::string& fid, std::string& shown, const QImage& current) {
        if (fid.empty()) {
            shown.clear();
            return QImage();
        }
        // A picture that did not open is looked at again when picked again.
        if (fid == shown && !(retry && current.isNull())) {
            return current;
        }
        shown.clear();
        // Only file 0 of a fid is looked at; CachedPicture opens the same file.
        const int status = m_files.GetStatus(fid, 0);
        if (status == web::kDownloadCached) {
            shown = fid;
            QImage image = CachedPicture(fid);
            if (image.isNull()) {
                // A damaged file (or one larger than is drawn) leaves the
                // cache, so picking the picture again downloads it afresh.
                (void)m_files.Forget(fid, 0);
            }
            return image;
        }
        // A queued or running download keeps the timer polling.
        if (status == web::kDownloadQueued || status == web::kDownloadRunning) {
            waiting = true;
        } else if (status == web::kDownloadAbsent || (retry && status < 0)) {
            // A failed download is asked again only when the author picks
            // the picture again, not on every look.
            waiting = m_files.Enqueue(fid, 0);
        }
        return QImage();
    };
    // The canvas keeps its pictures; ask for them only when they change.
    const QImage background =
        look(m_layout.Background(), m_shownBackground, m_canvas->BackgroundPicture());
    const QImage portrait = look(m_layout.Portrait(), m_shownPortrait, m_portraitImage);
    // The portrait is kept here because the canvas is given both pictures on every call.
    m_portraitImage = portrait;
    m_canvas->SetPictures(background, portrait);
    // While anything is pending, the timer calls LookAtPictures(false) every 200 ms, so a picture
    // shows once it arrives.
    if (waiting) {
        m_pictureTimer->start();
    } else {
        m_pictureTimer->stop();
    }
}

void CExhibitDlg::Show(const std::string& text) {
    m_messages.Show(text, editor::kEditorCaption, ui::Icon::None, ui::Buttons::Ok);
}

bool CExhibitDlg::Uploading() const {
    return m_upload->Busy();
}

bool CExhibitDlg::Finish() {
    // Finish does nothing while an upload is under way.
    if (Uploading()) {
        return false;
    }
    if (m_layout.Background().empty()) {
        Show("提交失败，请选择背景！");
        return false;
    }
    if (m_canvas->BackgroundPicture().isNull() ||
        (m_layout.HasPortrait() && m_canvas->PortraitPicture().isNull())) {
        // Without its pictures the cover would go up blank or without the
        // portrait the author placed.
        Show("图片还没有下载完成，请稍后再试！");
        return false;
    }
    // Without a valid m_temp the path stays empty, and the save below reports the failure.
    m_fullPath = m_temp.isValid() ? m_temp.filePath(QStringLiteral("cover.jpg")).toStdString()
                                  : std::string();
    const QImage cover = m_canvas->Render();
    if (m_fullPath.empty() || !cover.save(Q(m_fullPath), "JPG", 92)) {
        Show("提交失败，保存目标失败，请重试！");
        return false;
    }
    // The small copy is made from the saved JPEG, read back from disk and stretched to 210x280.
    const QImage loaded(Q(m_fullPath));
    m_copyPath = m_temp.filePath(QStringLiteral("cover_small.jpg")).toStdString();
    if (loaded.isNull() ||
        !loaded.scaled(kSmallWidth, kSmallHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
             .save(Q(m_copyPath), "JPG", 92)) {
        Show("打开图片" + m_fullPath + "失败，请重试！");
        return false;
    }
    // Finish and cancel stay disabled until OnUploaded runs; reject also refuses while the upload
    // is busy.
    m_finish->setEnabled(false);
    m_cancel->setEnabled(false);
    m_progress->setValue(0);
    m_progress->setVisible(true);
    // The small copy is listed first and the full one second, matching files 0 and 1 under the
    // returned fid as OnUploaded caches them.
    m_upload->Start(
        {m_copyPath, m_fullPath}, [this](int percent) { m_progress->setValue(percent); },
        [this](const core::ServiceResult& result, const std::string& fid) {
            OnUploaded(result.ok, result.error, fid);
        });
    return true;
}

void CExhibitDlg::OnUploaded(bool ok, const std::string& error, const std::string& fid) {
    // The controls come back whether or not the upload worked, so the author can try again.
    m_progress->setVisible(false);
    m_finish->setEnabled(true);
    m_cancel->setEnabled(true);
    if (!ok) {
        Show("上传图片失败，请重试！ 错误原因：" + error);
        return;
    }
    // The cache holds both files now, as if they had been downloaded.
    (void)m_files.AddToCache(fid, 0, m_copyPath);
    (void)m_files.AddToCache(fid, 1, m_fullPath);
    // The temporary files are removed once the cache has been given their paths.
    QFile::remove(Q(m_copyPath));
    QFile::remove(Q(m_fullPath));
    // m_address keeps the uploaded fid; the dialog accepts only after a successful upload.
    m_address = fid;
    QDialog::accept();
}

void CExhibitDlg::reject() {
    // While an upload is running, Esc and 取消 are ignored; otherwise the dialog closes only if the
    // author answers OK.
    if (Uploading()) {
        return;
    }
    if (m_messages.Show("当前正在编辑中，是否退出？", editor::kEditorCaption, ui::Icon::Question,
                        ui::Buttons::OkCancel) == ui::Answer::Ok) {
        QDialog::reject();
    }
}

} // namespace publishing
