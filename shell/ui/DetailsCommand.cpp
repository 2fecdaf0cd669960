/*
 * Installs the book-details command. One details form is created with the frame as parent, gets
 * the file service as its cover source, and is wrapped in a shared BookDetailsCommand whose hooks
 * repaint the view and pass name and style changes on. Each run refreshes the genre and template
 * catalogues, copies them into the form as choices, and then runs the command.
 */
#include "shell/ui/DetailsCommand.h"

#include "editor/ui/CTaleloomView.h"
#include "library/BookDetailsCommand.h"
#include "publishing/ui/CBookReviewCommitDlg.h"
#include "services/CAppService.h"
#include "shell/ui/CMainFrame.h"
#include "web/LabelCatalogue.h"
#include "web/StyleCatalogue.h"

#include <memory>

namespace shell {

publishing::CBookReviewCommitDlg*
InstallDetailsCommand(CMainFrame& frame, services::CAppService& services,
                      editor::CTaleloomView& view, web::LabelCatalogue& labels,
                      web::StyleCatalogue& styles, ui::MessageBox& messages,
                      ui::ClickRecorder& clicks, std::function<void()> nameChanged,
                      std::function<void()> styleChanged) {
    auto* dialog = new publishing::CBookReviewCommitDlg(messages, clicks, &frame);
    dialog->SetCoverSource(&services.Files());
    // The handler keeps a copy of this shared pointer, so the command lives as long as the frame
    // keeps the handler.
    auto command = std::make_shared<library::BookDetailsCommand>(services, view.Engine(), *dialog,
                                                                 messages, clicks);
    library::BookDetailsCommand::Hooks& hooks = command->GetHooks();
    // The view is repainted first so it shows the new name, then the caller's callback runs if one
    // was given.
    hooks.nameChanged = [&view, changed = std::move(nameChanged)] {
        view.viewport()->update();
        if (changed) {
            changed();
        }
    };
    hooks.repaint = [&view] { view.viewport()->update(); };
    hooks.styleChanged = std::move(styleChanged);
    frame.SetHandler(Command::BookDetails, [command, dialog, &labels, &styles] {
        // The form offers the platform's genres and templates; without them
        // its built-in ones.
        (void)labels.RefreshLabels();
        (void)styles.RefreshStyles();
        std::vector<publishing::CBookReviewCommitDlg::Choice> genreChoices;
        // Each choice uses the label text for both of its parts; the refresh results are ignored,
        // so these lists hold whatever the catalogues hold.
        for (const web::LabelInfo& label : labels.GetLabels()) {
            genreChoices.emplace_back(label.label, label.label);
        }
        std::vector<publishing::CBookReviewCommitDlg::Choice> styleChoices;
        for (const web::StyleInfo& style : styles.GetStyles()) {
            styleChoices.emplace_back(style.name, style.name);
        }
        dialog->SetCatalogues(std::move(genreChoices), std::move(styleChoices));
        command->Run();
    });
    return dialog;
}

} // namespace shell
