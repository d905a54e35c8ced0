// Command, timer and pop-up menu identifiers shared by the frame, its menus and toolbar and the
// child windows. A command travels as one of these numbers in a menu action's data and through
// onCommand; the numbers are the program's own and stay fixed, the names are what code uses.
#pragma once

namespace kv::cmd {

// Toolbar buttons. Each also has a menu twin below that does the same in a map window.
inline constexpr int ToolCopy = 2001, ToolFind = 2002, ToolPixel = 2003, ToolItemNote = 2004,
                     ToolOpen = 2005, ToolHome = 2006, ToolPrint = 2007, ToolZoomIn = 2008,
                     ToolZoomOut = 2009, ToolGoto = 2011;
inline constexpr int ToolbarRefresh = 1299;

// Frame commands.
inline constexpr int OpenPhotograph = 1300, Open3D = 1302, OpenProfile = 9022;
inline constexpr int FileOpenLibrary = 40303;
inline constexpr int FileOpen = 40013, FileCopy = 40046, FilePrint = 40048, FileExit = 40054;
inline constexpr int TableBrowser = 40041;
inline constexpr int HelpAbout = 40090, HelpHelp = 40091;
// Window menu: arrange the MDI children.
inline constexpr int WindowCascade = 40301, WindowTile = 40302;

// View menu.
inline constexpr int ViewHome = 40111, ViewGoto = 40029, ViewMap = 40033, ViewAreaName = 40136,
                     ViewItem = 40120, ViewPixel = 40105, ViewItemNote = 40104,
                     ViewMemoBoard = 40115;
// Tools menu.
inline constexpr int ToolsGps = 40152, ToolsOpenPlugin = 40150, ToolsCallPlugin = 40137,
                     ToolsDistance = 40138, ToolsArea = 40139, ToolsSurface = 40142,
                     ToolsRadius = 40140, ToolsExitMeasure = 40141, ToolsSetNote = 40143,
                     ToolsSetTrack = 40144, ToolsSaveNote = 40146, ToolsSaveAs = 40145,
                     ToolsOpenNote = 40147, ToolsExitNote = 40148,
                     ToolsExportGpx = 40153, ToolsImportGpx = 40154;

// The map window's pop-up menus: map menu, item menus (with and without photograph), JumpTo.
inline constexpr int MapZoomIn = 40092, MapZoomOut = 40093, MapDisplay = 40095, MapAreaName = 40135,
                     MapItem = 40116, MapPixel = 40107, Map3D = 40126, MapRelief = 40151,
                     MapProfile = 40128, MapMemoBoard = 40110, MapFilterOn = 40124,
                     MapFilterOff = 40125;
inline constexpr int ItemInformation = 40113, ItemAddToBoard = 40114;
inline constexpr int PhotoItemInformation = 40102, PhotoItemPhotograph = 40101,
                     PhotoItemAddToBoard = 40109;
inline constexpr int JumpToDetail = 40122, JumpToIgnore = 40123;
// Item information for the item under the cursor, asked for by another window or dialog.
inline constexpr int ShowItemInformation = 1301;

// Table browser. Each action answers to every id its menu entry, accelerator and pop-up twin
// send; the toolbar's Copy and Print and File > Copy / Print act on the active browser too.
inline constexpr int TableCopy[] = {ToolCopy, 40044, 40059, FileCopy};
inline constexpr int TablePopupCopy = 40059; // the "Copy" entry of the grid's pop-up menu
inline constexpr int TableCut[] = {40055, 40056, 40060, 40061};
inline constexpr int TablePaste[] = {40057, 40062};
inline constexpr int TableSelectAll = 40058;
inline constexpr int TablePrint[] = {ToolPrint, 40045, FilePrint};
inline constexpr int TableDeleteRecord = 40042, TableUpdateRecord = 40043;

template <int N> constexpr bool IsOneOf(int id, const int (&ids)[N]) {
    for (int known : ids)
        if (known == id) return true;
    return false;
}

// The 3D window's pop-up menu "MenuFor3DPlot".
inline constexpr int ThreeDSelectOptions = 41261, ThreeDDataExport = 41262;

// Timers.
inline constexpr int TimerAutoOpen = 90009, TimerGps = 313, TimerWelcomeSlide = 1129;
// Map window: the deferred first load, and the end of a found area name's highlight.
inline constexpr int TimerMapLoad = 40000, TimerFoundArea = 39999;
// Map window: a marker click becomes a single click; a double click's pending state ends.
inline constexpr int TimerMarkerClick = 9032, TimerMarkerDoubleClick = 9034;

// Paired study windows (platform/StudyPairing.h). Each command between the pair carries the
// pairing's ticket. The line profile: the profile exists, is gone, has new samples, its map is
// closing; its one-shot placement timer.
inline constexpr int ProfileLinked = 9024, ProfileClosed = 9023, ProfileSamples = 9027,
                     ProfileOwnerClosing = 9028, TimerProfilePlace = 9040;
// The profile window's pop-up menus: markers, and the Y range (custom or from the data).
inline constexpr int ProfileSetMarker = 40170, ProfileClearMarkers = 40171,
                     ProfileCustomRange = 220, ProfileAutoRange = 221;
// The 3D study: the study exists, is gone, a new grid is ready, its map is closing; placement.
inline constexpr int ThreeDLinked = 1304, ThreeDClosed = 1303, ThreeDGrid = 1305,
                     ThreeDOwnerClosing = 9029, TimerThreeDPlace = 9041;

// Pop-up menu resources, loaded once by the frame.
inline constexpr int MenuItemPlain = 170, MenuMap = 145, MenuItemPhoto = 147, MenuJumpTo = 171;
// Loaded with the others for the line-profile and 3D study windows, which fill them.
inline constexpr int StudyMenus[4] = {178, 180, 221, 222};

} // namespace kv::cmd
