#pragma once

#include "editor/BookListSource.h"
#include "editor/LocalSaveTarget.h"
#include "support/ui/ClickRecorder.h"
#include "support/ui/EditorNotifications.h"
#include "support/ui/ItemEditDlg.h"
#include "support/ui/JumpDlg.h"
#include "support/ui/MessageBox.h"
#include "support/ui/MessageDlg.h"
#include "support/ui/SyncDialog.h"
#include "support/ui/WaitTimeDlg.h"

namespace editor {

// Everything the editor engine talks to. The engine does not own any of it;
// each must outlive the engine.
struct EditorEnvironment {
    ui::MessageBox& messages;
    ui::MessageDlg& confirmDialog;
    ui::JumpDlg& jumpDialog;
    ui::WaitTimeDlg& waitDialog;
    ui::ItemEditDlg& itemEditDialog;
    ui::SyncDialog& syncDialog;
    ui::EditorNotifications& notifications;
    ui::ClickRecorder& clicks;
    LocalSaveTarget& store;
    const BookListSource& bookList;
};

// The caption of the editor's message boxes.
inline constexpr const char* kEditorCaption = "Yarnly编辑器";

} // namespace editor
