# Every outside address the client talks to, and the catalogue key text, is a build
# setting. The defaults point at the development service on loopback, so a plain
# build runs end to end on one machine; a release build overrides them with -D.
set(ORVANE_DEV_HOST "127.0.0.1" CACHE STRING "Host of the development service")
set(ORVANE_DEV_PORT_BASE 18080 CACHE STRING "First port of the development service")

math(EXPR _p_mirror1 "${ORVANE_DEV_PORT_BASE} + 1")
math(EXPR _p_mirror2 "${ORVANE_DEV_PORT_BASE} + 2")
math(EXPR _p_ipapi   "${ORVANE_DEV_PORT_BASE} + 3")
math(EXPR _p_ipinfo  "${ORVANE_DEV_PORT_BASE} + 4")
math(EXPR _p_ipapico "${ORVANE_DEV_PORT_BASE} + 5")
math(EXPR _p_cftrace "${ORVANE_DEV_PORT_BASE} + 6")
set(_dev "http://${ORVANE_DEV_HOST}")

set(ORVANE_BACKEND_ORIGIN      "${_dev}:${ORVANE_DEV_PORT_BASE}" CACHE STRING "Backend origin; the client appends /api")
set(ORVANE_MIRROR1_URL         "${_dev}:${_p_mirror1}/server2.json" CACHE STRING "Default address of the first catalogue mirror")
set(ORVANE_MIRROR2_URL         "${_dev}:${_p_mirror2}/" CACHE STRING "Root address of the second catalogue mirror")
set(ORVANE_IPAPI_ORIGIN        "${_dev}:${_p_ipapi}" CACHE STRING "IP-API origin (plain transport)")
set(ORVANE_IPINFO_ORIGIN       "${_dev}:${_p_ipinfo}" CACHE STRING "IPinfo origin (TLS in release)")
set(ORVANE_IPAPICO_ORIGIN      "${_dev}:${_p_ipapico}" CACHE STRING "ipapi origin (TLS in release)")
set(ORVANE_CFTRACE_ORIGIN      "${_dev}:${_p_cftrace}" CACHE STRING "Cloudflare trace origin (TLS in release)")
set(ORVANE_DELAY_TEST_URL      "${_dev}:${ORVANE_DEV_PORT_BASE}/generate_204" CACHE STRING "Delay-test target")
set(ORVANE_WEB_SITE_URL        "${_dev}:${ORVANE_DEV_PORT_BASE}/site/" CACHE STRING "Service web site")
set(ORVANE_DOWNLOAD_URL        "${_dev}:${ORVANE_DEV_PORT_BASE}/download/" CACHE STRING "Download page")
set(ORVANE_TERMS_ZH_URL        "${_dev}:${ORVANE_DEV_PORT_BASE}/agreements/terms_zh.html" CACHE STRING "Terms of service, Chinese")
set(ORVANE_TERMS_EN_URL        "${_dev}:${ORVANE_DEV_PORT_BASE}/agreements/terms_en.html" CACHE STRING "Terms of service, English")
set(ORVANE_PRIVACY_ZH_URL      "${_dev}:${ORVANE_DEV_PORT_BASE}/agreements/privacy_zh.html" CACHE STRING "Privacy policy, Chinese")
set(ORVANE_PRIVACY_EN_URL      "${_dev}:${ORVANE_DEV_PORT_BASE}/agreements/privacy_en.html" CACHE STRING "Privacy policy, English")
set(ORVANE_STORE_REVIEW_URL    "${_dev}:${ORVANE_DEV_PORT_BASE}/store/review" CACHE STRING "Store write-review link")
set(ORVANE_CATALOGUE_KEY       "plover-dz-ambitrex-quiltwing-bus" CACHE STRING "Catalogue decryption key text (32 bytes)")

string(LENGTH "${ORVANE_CATALOGUE_KEY}" _keylen)
if(NOT _keylen EQUAL 32)
    message(FATAL_ERROR "ORVANE_CATALOGUE_KEY must be 32 bytes, got ${_keylen}")
endif()

set(ORVANE_SETTINGS_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.h.in ${ORVANE_SETTINGS_DIR}/build_settings.h @ONLY)
