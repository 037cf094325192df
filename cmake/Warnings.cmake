# Compiler hygiene shared by every target of the project.
add_library(mivora_warnings INTERFACE)
target_compile_options(mivora_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -Wsuggest-override
  $<$<BOOL:${MIVORA_WERROR}>:-Werror>)
target_compile_definitions(mivora_warnings INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER)
