# Libraries from Debian packages (installed by scripts/setup).
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(OpenSSL 3 REQUIRED)
# libcurl is loaded on first use (core/utils/process/curl_on_demand.cpp); only its headers
# are built against.
find_package(CURL REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(Protobuf REQUIRED)
find_package(CLI11 REQUIRED)
# zlib inflates the members of zip archives (it comes with libzip, which writes them in
# tests).
find_package(ZLIB REQUIRED)
# ICU's common library: Unicode case mapping and character properties.
find_package(ICU REQUIRED COMPONENTS uc)
find_package(PkgConfig REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(NCURSES REQUIRED IMPORTED_TARGET ncursesw formw)
pkg_check_modules(EXPAT REQUIRED IMPORTED_TARGET expat)

# cpp-httplib: Debian ships it split into a header and libcpp-httplib.so, whose
# compile flags (OpenSSL, zlib, Brotli support) the header must see; the local servers
# and the test fakes speak plain HTTP.
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(httplib INTERFACE)
target_link_libraries(httplib INTERFACE PkgConfig::CPP_HTTPLIB Threads::Threads)

# Text recognition (tesseract), and the OpenMP runtime it runs on, which the runner
# keeps to one thread per recognition; its image library (leptonica), whose messages
# the runner takes off standard error.
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract)
pkg_check_modules(LEPTONICA REQUIRED IMPORTED_TARGET lept)
find_package(OpenMP REQUIRED COMPONENTS CXX)
