// The error codes of URL loading (NSURLErrorDomain), as the platform numbers them.
//
// Every task that ends without a complete reply carries an NSError of
// NSURLErrorDomain with one of these codes and a description of what went
// wrong. The address is not in the description but in the error's userInfo,
// under NSURLErrorFailingURLErrorKey (the NSURL) and
// NSURLErrorFailingURLStringErrorKey (its text), as it was asked for: whoever
// shows it shows its shown form (NSURL::shownText).
#pragma once

inline constexpr const char* NSURLErrorFailingURLErrorKey = "NSErrorFailingURLKey";
inline constexpr const char* NSURLErrorFailingURLStringErrorKey = "NSErrorFailingURLStringKey";

inline constexpr long NSURLErrorUnknown = -1;
inline constexpr long NSURLErrorCancelled = -999;
inline constexpr long NSURLErrorBadURL = -1000;
inline constexpr long NSURLErrorTimedOut = -1001;
inline constexpr long NSURLErrorUnsupportedURL = -1002;
inline constexpr long NSURLErrorCannotFindHost = -1003;
inline constexpr long NSURLErrorCannotConnectToHost = -1004;
inline constexpr long NSURLErrorNetworkConnectionLost = -1005;
inline constexpr long NSURLErrorHTTPTooManyRedirects = -1007;
inline constexpr long NSURLErrorBadServerResponse = -1011;
inline constexpr long NSURLErrorSecureConnectionFailed = -1200;
inline constexpr long NSURLErrorServerCertificateUntrusted = -1202;
inline constexpr long NSURLErrorCannotCreateFile = -3000;
inline constexpr long NSURLErrorCannotWriteToFile = -3003;

// What a download reports as its expected size when the reply states none.
inline constexpr long long NSURLSessionTransferSizeUnknown = -1;
