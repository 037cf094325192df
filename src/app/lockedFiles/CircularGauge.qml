import QtQuick
import Mivora

// A round gauge that fills with liquid from the bottom: the filled share is value / 100. White behind, pink
// fill, the value as "45.0%" in the centre.
Item {
    id: gauge
    objectName: "circularGauge"

    property real value: 0
    readonly property real share: Math.max(0, Math.min(1, value / 100))
    property real wavePhase

    width: 120
    height: 120
    Accessible.role: Accessible.ProgressBar
    Accessible.name: label.text

    onShareChanged: canvas.requestPaint()
    onWavePhaseChanged: canvas.requestPaint()

    NumberAnimation on wavePhase {
        from: 0
        to: Math.PI * 2
        duration: 1500
        loops: Animation.Infinite
        running: gauge.visible && gauge.share > 0 && gauge.share < 1
    }

    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            const w = width, h = height, r = Math.min(w, h) / 2
            ctx.reset()
            ctx.save()
            ctx.beginPath()
            ctx.arc(w / 2, h / 2, r, 0, Math.PI * 2)
            ctx.closePath()
            ctx.clip()
            ctx.fillStyle = "white"
            ctx.fillRect(0, 0, w, h)
            if (gauge.share > 0) {
                const level = h * (1 - gauge.share)
                const amplitude = gauge.share >= 1 ? 0 : 4
                ctx.beginPath()
                ctx.moveTo(0, h)
                for (let x = 0; x <= w; x += 4)
                    ctx.lineTo(x, level + amplitude * Math.sin(x / w * Math.PI * 2 + gauge.wavePhase))
                ctx.lineTo(w, h)
                ctx.closePath()
                ctx.fillStyle = "pink"
                ctx.fill()
            }
            ctx.restore()
            ctx.beginPath()
            ctx.arc(w / 2, h / 2, r - 0.5, 0, Math.PI * 2)
            ctx.strokeStyle = "pink"
            ctx.lineWidth = 1
            ctx.stroke()
        }
    }

    Text {
        id: label
        objectName: "gaugeText"
        anchors.centerIn: parent
        text: Math.round(gauge.value).toFixed(1) + "%"
        textFormat: Text.PlainText
        font.pixelSize: 25
        color: Theme.colors.inkOnLight
    }
}
