#pragma once

#include "support/ui/ClickRecorder.h"
#include "support/ui/MessageBox.h"

#include <functional>

namespace editor {
class CTaleloomView;
}
namespace publishing {
class CBookReviewCommitDlg;
}
namespace services {
class CAppService;
}
namespace web {
class LabelCatalogue;
class StyleCatalogue;
} // namespace web

namespace shell {

class CMainFrame;

// Installs the details command "详情" 32866: the genres and templates are
// fetched for the form, then the open book's details are edited
// (library::BookDetailsCommand) in a details form owned by the frame.
// `nameChanged` runs when the open book took a new name. Everything given
// must live until the frame is gone. Returns the form.
publishing::CBookReviewCommitDlg*
InstallDetailsCommand(CMainFrame& frame, services::CAppService& services,
                      editor::CTaleloomView& view, web::LabelCatalogue& labels,
                      web::StyleCatalogue& styles, ui::MessageBox& messages,
                      ui::ClickRecorder& clicks, std::function<void()> nameChanged,
                      std::function<void()> styleChanged = {});

} // namespace shell
