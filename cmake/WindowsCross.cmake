# What the Windows cross build takes from the Linux side and from the Qt for MinGW-w64 prefix.

# nlohmann-json is header-only: its headers alone, not the rest of /usr/include.
find_path(MIVORA_NLOHMANN_HEADERS nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
  REQUIRED)
set(nlohmann_include ${CMAKE_BINARY_DIR}/_nlohmann/include)
file(MAKE_DIRECTORY ${nlohmann_include})
file(CREATE_LINK ${MIVORA_NLOHMANN_HEADERS}/nlohmann ${nlohmann_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${nlohmann_include})

# libxlsxwriter (a DLL) and libphonenumber (static, with protobuf, abseil and ICU) from the Qt prefix.
find_library(MIVORA_XLSXWRITER_LIBRARY xlsxwriter REQUIRED)
find_path(MIVORA_XLSXWRITER_INCLUDE_DIR xlsxwriter.h REQUIRED)
add_library(mivora_xlsxwriter INTERFACE)
target_link_libraries(mivora_xlsxwriter INTERFACE ${MIVORA_XLSXWRITER_LIBRARY})
target_include_directories(mivora_xlsxwriter SYSTEM INTERFACE ${MIVORA_XLSXWRITER_INCLUDE_DIR})

find_library(MIVORA_PHONENUMBER_LIBRARY NAMES libphonenumber.a phonenumber REQUIRED)
find_library(MIVORA_PROTOBUF_LITE_LIBRARY NAMES libprotobuf-lite.a protobuf-lite REQUIRED)
get_filename_component(prefix_lib_dir ${MIVORA_PHONENUMBER_LIBRARY} DIRECTORY)
file(GLOB absl_libraries ${prefix_lib_dir}/libabsl_*.a)
find_path(MIVORA_PHONENUMBER_INCLUDE_DIR phonenumbers/phonenumberutil.h REQUIRED)
add_library(mivora_phonenumber INTERFACE)
target_compile_definitions(mivora_phonenumber INTERFACE
  I18N_PHONENUMBERS_USE_STDMUTEX I18N_PHONENUMBERS_NO_THREAD_SAFETY)
target_include_directories(mivora_phonenumber SYSTEM INTERFACE ${MIVORA_PHONENUMBER_INCLUDE_DIR})
target_link_libraries(mivora_phonenumber INTERFACE ${MIVORA_PHONENUMBER_LIBRARY} ${MIVORA_PROTOBUF_LITE_LIBRARY}
  -Wl,--start-group ${absl_libraries} -Wl,--end-group icuin icuuc)
target_link_directories(mivora_phonenumber INTERFACE ${prefix_lib_dir})
