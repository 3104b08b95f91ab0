#!/usr/bin/python3
"""Writes the saved-results page templates ui/resources/SavedResultsTemplate_{en,fr,de}.html.

The tool fills %1 to %18 with QString::arg (see the placeholder list below); the
build replaces @RIGSCOUT_SUPPORT_PAGE_URL@ with the support page setting. The mark
and the word mark are drawn by tools/make_images.py and embedded as PNG data URIs
so a saved page needs nothing else. Files are UTF-8 with CR LF line ends; the
French and German ones start with a byte-order mark.

    /usr/bin/python3 tools/make_templates.py

Placeholders: %1 summary, %2 description, %3 headset order link, %4 PC order link,
%5 display of the PC link, %6..%15 symbol and detail text of processor, graphics
card, memory, operating system and USB, %16 tool version, %17 results JSON,
%18 display of the link containers.
"""
import base64
import io
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_images  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "ui", "resources")

STYLE = """body {
    background-color: #f0f0f0;
}
#subTitle {
    margin-top: 8px;
}
#contentArea {
    width: 446px;
    margin: 0 auto;
    padding-left: 97px;
    padding-right: 97px;
    background-color: #ffffff;
    border-radius: 10px;
    text-align: center;
    align: center;
    margin-top: 40px;
}
#title {
    padding-top: 40px;
    font-weight: bold;
}
#description {
    width: 400px;
    text-align: left;
    margin: 0 auto;
    margin-top: 38px;
    color: #777777;
    line-height: 1.6;
}
#callToAction {
    margin-top: 32px;
}
#orderPcContainer {
    display: %5;
}
#internalLinkContainer {
    display: %18;
}
#ctaSpacer {
    width: 20px;
    display: inline-block;
}
hr {
    width: 446px;
    height: 1px;
    margin: 1em 0;
    margin-top: 37px;
    display: block;
    border: 0;
    border-top: 1px solid #d2d2d2;
    padding: 0;
}
.resultArea {
    width: 400px;
    text-align: left;
    color: #777777;
    margin: 0 auto;
    line-height: 1.6;
    padding-top: 38px;
}
.resultTitle {
    color: black;
    font-weight: bold;
    margin-bottom: 20px;
}
body {
    text-align: center;
    align: center;
}
#havingTrouble {
    padding-top: 48px;
    padding-bottom: 48px;
    color: #777777;
}
#version {
    color: #777777;
    padding-top: 28px;
    padding-bottom: 28px;
    font-size: 14px;
    font-weight: normal;
}
#logo {
    height: 80px;
    white-space: nowrap;
    text-align: center;
    margin: 0;
    margin-top: 24px;
}
.imagePadding {
    display: inline-block;
    height: 100%;
    vertical-align: middle;
}
.imageHSpacer {
    width: 20px;
    display: inline-block;
}
img {
    vertical-align: middle;
}
* {
    font-family: Sans-Serif;
}
a, a:link, a:active, a:visited {
    color: black;
    font-weight: bold;
}
font {
    font-weight: bold;
    width: 15px;
    display: inline-block;
}"""

LANGUAGES = {
    "en": dict(bom=False, title="Halvex Compatibility Test Results", subtitle="Compatibility Test Results",
               order_vesk="Order Vesk", order_pc="Order PC",
               rows=["%6 Processor", "%8 Graphics Card", "%10 Memory", "%12 Operating System", "%14 USB"],
               trouble="Having trouble? ", support="Visit Halvex Support"),
    "fr": dict(bom=True, title="Résultats du test de compatibilité Halvex", subtitle="Résultats du test de compatibilité",
               order_vesk="Commander Vesk", order_pc="Commander un PC",
               rows=["Processeur %6", "Carte graphique %8", "Mémoire %10", "Système d’exploitation %12", "USB %14"],
               trouble="Un problème\u00a0? ", support="Contactez l’assistance Halvex"),
    "de": dict(bom=True, title="Halvex Kompatibilitätstest – Ergebnisse", subtitle="Ergebnisse des Kompatibilitätstests",
               order_vesk="Vesk bestellen", order_pc="PC bestellen",
               rows=["%6 Prozessor", "%8 Grafikkarte", "%10 Arbeitsspeicher", "%12 Betriebssystem", "%14 USB"],
               trouble="Probleme? ", support="Halvex Support besuchen"),
}
DETAILS = ["%7", "%9", "%11", "%13", "%15"]


def data_uri(canvas):
    buf = io.BytesIO()
    canvas.final().save(buf, format="PNG", optimize=True)
    return "data:image/png;base64," + base64.b64encode(buf.getvalue()).decode("ascii")


def page(t, logo, wordmark):
    rows = "\n".join(f'<div class="resultArea"><div class="resultTitle">{title}</div>{detail}</div>'
                     for title, detail in zip(t["rows"], DETAILS))
    return f"""<!DOCTYPE HTML SYSTEM>
<html>
<head>
<META HTTP-EQUIV="content-type" CONTENT="text/html; charset=UTF-8">
<title>{t["title"]}</title>
<style type="text/css">
{STYLE}
</style>
</head>
<body>
<div id="logo"><span class="imagePadding"></span><img src="{logo}" width="80" height="50" title="" alt=""><span class="imageHSpacer"></span><img src="{wordmark}" width="120" height="32" title="" alt=""></div>
<div id="subTitle">{t["subtitle"]}</div>
<div id="contentArea">
<div id="title">%1</div>
<div id="description">%2</div>
<div id="callToAction">
<div id="internalLinkContainer"><a id="orderVeskLink" href="%3">{t["order_vesk"]}</a><div id="orderPcContainer"><span id="ctaSpacer"></span><a id="orderPcLink" href="%4">{t["order_pc"]}</a></div></div>
</div>
<hr>
{rows}
<hr>
<div id="internalLinkContainer"><div id="havingTrouble">{t["trouble"]}<a href="@RIGSCOUT_SUPPORT_PAGE_URL@">{t["support"]}</a></div></div>
</div>
<div id="version">%16</div>
<!--
// BEGIN_JSON_SERIALIZED_RESULTS
%17
// END_JSON_SERIALIZED_RESULTS
-->
</body>
</html>
"""


def main():
    logo = data_uri(make_images.page_logo())
    wordmark = data_uri(make_images.page_wordmark())
    for code, texts in LANGUAGES.items():
        text = page(texts, logo, wordmark).replace("\n", "\r\n")
        data = text.encode("utf-8")
        if texts["bom"]:
            data = b"\xef\xbb\xbf" + data
        path = os.path.join(OUT, f"SavedResultsTemplate_{code}.html")
        with open(path, "wb") as f:
            f.write(data)
        print(f"{path}: {len(data)} bytes")


if __name__ == "__main__":
    main()
