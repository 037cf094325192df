# Icon fonts named by the screens: fetched once per build folder from the npm registry (pinned version) and
# from Debian's material icon font package, into data/fonts; the text face below. Never committed.
set(MIVORA_ICON_FONTS_VERSION "9.2.0")
set(icon_cache ${CMAKE_BINARY_DIR}/_icon_fonts)
set(icon_tarball ${icon_cache}/react-native-vector-icons-${MIVORA_ICON_FONTS_VERSION}.tgz)
set(icon_families FontAwesome FontAwesome5_Solid Fontisto Foundation Ionicons MaterialCommunityIcons Feather Entypo)

if(NOT EXISTS ${icon_tarball})
  find_program(NPM_PROGRAM npm)
  if(NPM_PROGRAM)
    file(MAKE_DIRECTORY ${icon_cache})
    execute_process(
      COMMAND ${NPM_PROGRAM} pack react-native-vector-icons@${MIVORA_ICON_FONTS_VERSION} --silent
      WORKING_DIRECTORY ${icon_cache}
      RESULT_VARIABLE npm_result OUTPUT_QUIET ERROR_QUIET TIMEOUT 300)
    if(NOT npm_result EQUAL 0 OR NOT EXISTS ${icon_tarball})
      message(WARNING "Could not fetch the icon fonts from npm; icons will show as blanks")
    endif()
  else()
    message(WARNING "npm not found; icons will show as blanks")
  endif()
endif()

file(MAKE_DIRECTORY ${MIVORA_DATA_DIR}/fonts)
if(EXISTS ${icon_tarball})
  set(icon_members)
  foreach(family IN LISTS icon_families)
    list(APPEND icon_members package/Fonts/${family}.ttf)
  endforeach()
  file(ARCHIVE_EXTRACT INPUT ${icon_tarball} DESTINATION ${icon_cache} PATTERNS ${icon_members})
  foreach(family IN LISTS icon_families)
    file(COPY ${icon_cache}/package/Fonts/${family}.ttf DESTINATION ${MIVORA_DATA_DIR}/fonts)
  endforeach()
endif()

set(material_font /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf)
if(EXISTS ${material_font})
  file(COPY ${material_font} DESTINATION ${MIVORA_DATA_DIR}/fonts)
else()
  message(WARNING "Material icon font not found (package fonts-material-design-icons-iconfont)")
endif()

# The text face the Material style is designed with (Debian's fonts-roboto-unhinted), so that text looks the same
# on every system, Windows included.
set(text_font_folder /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF)
set(text_font_files Roboto-Regular.ttf Roboto-Italic.ttf Roboto-Medium.ttf Roboto-Bold.ttf Roboto-BoldItalic.ttf)
foreach(text_font IN LISTS text_font_files)
  if(EXISTS ${text_font_folder}/${text_font})
    file(COPY ${text_font_folder}/${text_font} DESTINATION ${MIVORA_DATA_DIR}/fonts)
  else()
    message(WARNING "Text face ${text_font} not found (package fonts-roboto-unhinted)")
  endif()
endforeach()
