// Numeric command, timer and resource identifiers shared by the frame, menus and toolbar.
#pragma once

namespace kv::cmd {

// Toolbar buttons.
inline constexpr int ToolCopy = 2001, ToolFind = 2002, ToolPixel = 2003, ToolItemNote = 2004,
                     ToolOpen = 2005, ToolHome = 2006, ToolPrint = 2007, ToolZoomIn = 2008,
                     ToolZoomOut = 2009, ToolGoto = 2011;
// Not a button: the frame's refreshToolbar passes this id to the toolbar's own onCommand instead
// of dispatching it itself.
inline constexpr int ToolbarRefresh = 1299;

// Frame commands.
inline constexpr int OpenPhotograph = 1300, Open3D = 1302, OpenProfile = 9022;
// FileExit is also what SIGINT, SIGTERM and SIGHUP send through ExitOnSignals; the frame closes
// each child that agrees, closes itself and quits the event loop.
inline constexpr int FileOpen = 40013, FileCopy = 40046, FilePrint = 40048, FileExit = 40054;
// The frame runs the handler registered for this id, after removing the welcome window and
// cancelling a pending automatic Open.
inline constexpr int TableBrowser = 40041;
// The frame's dispatch keeps only an id's low 16 bits; each command here is below 65536, while
// timer ids go to onTimer unmasked.
inline constexpr int HelpAbout = 40090, HelpHelp = 40091;

// View menu.
inline constexpr int ViewHome = 40111, ViewGoto = 40029, ViewMap = 40033, ViewAreaName = 40136,
                     ViewItem = 40120, ViewPixel = 40105, ViewItemNote = 40104,
                     ViewMemoBoard = 40115;
// Tools menu.
inline constexpr int ToolsGps = 40152, ToolsOpenPlugin = 40150, ToolsCallPlugin = 40137,
                     ToolsDistance = 40138, ToolsArea = 40139, ToolsSurface = 40142,
                     ToolsRadius = 40140, ToolsExitMeasure = 40141, ToolsSetNote = 40143,
                     ToolsSetTrack = 40144, ToolsSaveNote = 40146, ToolsSaveAs = 40145,
                     ToolsOpenNote = 40147, ToolsExitNote = 40148;

// Timers.
inline constexpr int TimerAutoOpen = 90009, TimerGps = 313, TimerWelcomeSlide = 1129;

// Pop-up menu resources.
inline constexpr int MenuItemPlain = 170, MenuMap = 145, MenuItemPhoto = 147, MenuJumpTo = 171,
                     Menu178 = 178, Menu180 = 180, Menu221 = 221, Menu222 = 222;

} // namespace kv::cmd
