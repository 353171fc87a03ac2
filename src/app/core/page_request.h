#pragma once

// Which page a run publishes: none (the window alone), the open page ("接続開始") or the
// close page ("接続終了").
enum class TPageRequest { None, OpenPage, ClosePage };
