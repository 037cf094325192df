# Settings of the build, compiled into one generated header. The defaults point at the stand-in clinic
# server on loopback; the two base addresses can be overridden at start through MIVORA_API_BASE and
# MIVORA_MEDIA_BASE.
set(MIVORA_API_BASE "http://127.0.0.1:8470/" CACHE STRING "API base address (ends with /)")
set(MIVORA_MEDIA_BASE "http://127.0.0.1:8470/" CACHE STRING "Media base address (ends with /)")
set(MIVORA_DOWNLOAD_HOST "127.0.0.1:8470" CACHE STRING
  "Host (and port) of the desktop download: https://<host>/win/mivora_pc.exe")
set(MIVORA_DEMO_CONTACT "9876543210" CACHE STRING "Demo account: the clinic's master contact (national digits, India)")
set(MIVORA_DEMO_USER "9876543200" CACHE STRING "Demo account: the user name (the staff member's contact)")
set(MIVORA_DEMO_PASSWORD "demo@123" CACHE STRING "Demo account: the password")
set(MIVORA_SUPPORT_NUMBER "+919876500000" CACHE STRING "Support telephone number")
set(MIVORA_SUPPORT_CHAT "https://wa.me/919876500000" CACHE STRING "Support chat address")
set(MIVORA_CHAT_BASE "https://wa.me/" CACHE STRING
  "Click-to-chat address; the country code and number follow it as its path")
set(MIVORA_PANEL_CLINIC_ID "" CACHE STRING "The clinic record whose case appointments offer the basic panel (none by default)")
set(MIVORA_SAMPLE_PHONE "9876543210" CACHE STRING "Ten-digit sample telephone number shown as a hint")
set(MIVORA_PRODUCT_VERSION "1.5.5+72" CACHE STRING "Product version of the host program")

include(${CMAKE_CURRENT_LIST_DIR}/DownloadHost.cmake)
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(MIVORA_RELEASE_BUILD ON)
else()
  set(MIVORA_RELEASE_BUILD OFF)
endif()
mivora_check_download_host("${MIVORA_DOWNLOAD_HOST}" ${MIVORA_RELEASE_BUILD} download_host_problem)
if(download_host_problem)
  message(FATAL_ERROR "MIVORA_DOWNLOAD_HOST \"${MIVORA_DOWNLOAD_HOST}\": ${download_host_problem}")
endif()
if(MIVORA_RELEASE_BUILD)
  set(MIVORA_RELEASE_BUILD_VALUE "true")
else()
  set(MIVORA_RELEASE_BUILD_VALUE "false")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
