#pragma once

// Command ids of the menus, accelerators, toolbar, node context menus,
// quick-add bars and posted notifications, named after what they do. The
// numbers are the program's own and are kept stable: worker threads post
// them to the main frame, and the menus are built from them.
enum class Command : int {
    // Menu 128.
    NewBook = 57600,
    OpenBook = 57601,
    CloseBook = 57602,
    Exit = 57665,
    Preview = 32873,
    Undo = 57643,
    Redo = 57644,
    Find = 32903,
    Replace = 57641,
    BookDetails = 32866,
    Outline = 32967,
    Publish = 32815,
    Statistics = 32869,
    Register = 32810,
    Login = 32807,
    AccountInfo = 32876,
    MyBooks = 32877,
    Logout = 32808,
    CheckUpgrade = 32870,
    Instructions = 32880,
    ContactUs = 32908,
    About = 57664,

    // Toolbar and other frame commands.
    BookCover = 32819,
    MyMessages = 32911,
    SelfReview = 32915,
    AlignCenter = 32918,
    AlignLeft = 32919,
    TextIndent = 32924,
    NoTextIndent = 32925,
    ConfirmKey = 32938, // Ctrl+Enter: the story editor continues writing
    MessagesPolled = 32954,
    ExportTreePicture = 32959,
    ShowAnnouncement = 32962,
    ApplySigning = 32964,
    Nothing = 32969,
    ToolbarHome = 32884,
    ToolbarHelp = 32886,

    // Story editor: node context menus (menu 216) and quick-add bars.
    AddBranch1 = 32790,
    AddBranch2 = 32791,
    AddBranch3 = 32792,
    AddBranch4 = 32793,
    AddText = 32796,
    AddChapterEnd = 32798,
    AddBranchEnd = 32799,
    EditNode = 32800,
    DeleteNode = 32801,
    AddJump = 32804,
    AddStoryWait = 32971,
    ModifyContent = 32974,
    // The chapter list's context menu ("设置名称").
    RenameChapter = 32840,
};

constexpr int ToInt(Command command) {
    return static_cast<int>(command);
}
