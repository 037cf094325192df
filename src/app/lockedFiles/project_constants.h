#pragma once

#include <QString>

namespace project_constants {
// The two local stores.
inline const QString mainStore = QStringLiteral("mivSuiteStore01");
inline const QString styleStore = QStringLiteral("mivoStyleStore");
inline constexpr char appTitle[] = "Mivora";
} // namespace project_constants
