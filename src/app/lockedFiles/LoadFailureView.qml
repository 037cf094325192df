import QtQuick
import Mivora

// The view of a load that failed: "Network Error" when no reply came (or the computer is offline), otherwise
// "Loading Failed" with the text of the banner the failure raised (an error page, a refusal, an unreadable
// reply), which a check of the cable would not mend.
EmptyFailureNoInternetView {
    property bool connectionFailed: true
    property string failureText

    title: connectionFailed ? "Network Error" : "Loading Failed"
    text: connectionFailed ? "Internet not found !!" : failureText
    animationAsset: connectionFailed ? "assets/lottie/no_internet_lottie.json" : "assets/lottie/empty_lottie.json"
}
