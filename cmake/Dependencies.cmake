find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(AV REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
# Pictures of the screen: shapes with Cairo, text with Pango.
pkg_check_modules(PICTURE REQUIRED IMPORTED_TARGET cairo pangocairo libpng)
find_package(GTest REQUIRED)
enable_testing()
find_package(benchmark QUIET)
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
# The device page's server.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL REQUIRED)
