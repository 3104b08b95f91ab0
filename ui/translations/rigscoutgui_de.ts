<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>CompatWindow</name>
    <message>
        <source>Checking For Updates...</source>
        <translation>Suche nach Updates...</translation>
    </message>
    <message>
        <source>Checking Memory...</source>
        <translation>Arbeitsspeicher wird geprüft...</translation>
    </message>
    <message>
        <source>Checking Processor...</source>
        <translation>Prozessor wird geprüft...</translation>
    </message>
    <message>
        <source>Checking Graphics Card...</source>
        <translation>Grafikkarte wird geprüft...</translation>
    </message>
    <message>
        <source>Checking Operating System...</source>
        <translation>Betriebssystem wird geprüft...</translation>
    </message>
    <message>
        <source>Checking USB Ports...</source>
        <translation>USB-Anschlüsse werden geprüft...</translation>
    </message>
    <message>
        <source>Processor</source>
        <translation>Prozessor</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>Arbeitsspeicher</translation>
    </message>
    <message>
        <source>Graphics Card</source>
        <translation>Grafikkarte</translation>
    </message>
    <message>
        <source>Operating System</source>
        <translation>Betriebssystem</translation>
    </message>
    <message>
        <source>USB</source>
        <translation>USB</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>HalvexPrivacyPolicyLabel</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Mehr über die &lt;a href="%1"&gt;Datenschutzrichtlinie von Halvex&lt;/a&gt; erfahren.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>HTML (*.html *.htm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Result Summary Pass</source>
        <translation>Herzlichen Glückwunsch! Ihr PC ist bereit für Halvex Vesk</translation>
    </message>
    <message>
        <source>Result Summary Pass Minspec</source>
        <translation>Herzlichen Glückwunsch! Ihr PC erfüllt unsere Mindestanforderungen</translation>
    </message>
    <message>
        <source>Result Summary Fail</source>
        <translation>Ihr PC ist noch nicht bereit für Vesk</translation>
    </message>
    <message>
        <source>Result Summary Driver Update</source>
        <translation>Jetzt aktualisieren und bereit sein für Halvex Vesk</translation>
    </message>
    <message>
        <source>Result Summary Unknown</source>
        <translation>Wir konnten Ihren Computer nicht vollständig prüfen</translation>
    </message>
    <message>
        <source>Result Description Pass</source>
        <translation>Ihr Computer scheint die empfohlenen Systemanforderungen für Vesk zu erfüllen oder zu übertreffen und bietet ein optimales VR-Erlebnis.&lt;br /&gt;&lt;br /&gt;
            Das Halvex Kompatibilitätstool garantiert keine Kompatibilität mit All-in-One-PCs oder Laptops.</translation>
    </message>
    <message>
        <source>Result Description Pass Minspec</source>
        <translation>Ihr Computer scheint die Mindestanforderungen für Vesk zu erfüllen oder zu übertreffen und bietet ein gutes VR-Erlebnis.&lt;br /&gt;&lt;br /&gt;
            Das Halvex Kompatibilitätstool garantiert keine Kompatibilität mit All-in-One-PCs oder Laptops.</translation>
    </message>
    <message>
        <source>Result Description Fail</source>
        <translation>Ihr Computer erfüllt die empfohlenen Systemanforderungen für Vesk nicht. Weitere Informationen finden Sie in den Ergebnissen unten%1.</translation>
    </message>
    <message>
        <source>Result Description Driver Update</source>
        <translation>Sie müssen den Treiber Ihrer Grafikkarte aktualisieren. Weitere Informationen finden Sie in den Ergebnissen unten%1.</translation>
    </message>
    <message>
        <source>Result Description Unknown</source>
        <translation>Einige Ihrer Komponenten konnten wir nicht erkennen oder nicht zuordnen. Weitere Informationen finden Sie in den Ergebnissen unten%1.</translation>
    </message>
    <message>
        <source>Find out more link</source>
        <translation>, oder erfahren Sie mehr über Vesk unter &lt;a href="@RIGSCOUT_PRODUCT_PAGE_URL@"&gt;@RIGSCOUT_PRODUCT_PAGE_LABEL@&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Processor Pass</source>
        <translation>Ihr %1 erfüllt oder übertrifft unsere empfohlenen Systemanforderungen.</translation>
    </message>
    <message>
        <source>Processor Pass Minspec</source>
        <translation>Ihr %1 erfüllt oder übertrifft unsere Mindestanforderungen.</translation>
    </message>
    <message>
        <source>Processor Fail</source>
        <translation>Ihr Prozessor %2 erfüllt unsere empfohlenen Anforderungen nicht: ein Intel i5-4590 oder ein gleichwertiger oder besserer Prozessor. &lt;a href="%1"&gt;Weitere Informationen&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Processor Unknown</source>
        <translation>Wir erkennen Ihren Prozessor nicht. &lt;a href="%1"&gt;Weitere Informationen&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>RAM Pass</source>
        <translation>Sie haben %1 GB Arbeitsspeicher und erfüllen oder übertreffen damit unsere empfohlenen Systemanforderungen.</translation>
    </message>
    <message>
        <source>RAM Pass Minspec</source>
        <translation>Sie haben %1 GB Arbeitsspeicher und erfüllen oder übertreffen damit unsere Mindestanforderungen.</translation>
    </message>
    <message>
        <source>RAM Fail</source>
        <translation>Sie haben %2 GB Arbeitsspeicher. Sie benötigen mindestens 8 GB. &lt;a href="%1"&gt;Weitere Informationen&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>RAM Unknown</source>
        <translation>Wir konnten Ihren Arbeitsspeicher nicht prüfen. &lt;a href="%1"&gt;Weitere Informationen&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Video Card Pass</source>
        <translation>Ihre %1 erfüllt oder übertrifft unsere empfohlenen Systemanforderungen.</translation>
    </message>
    <message>
        <source>Video Card Pass Minspec</source>
        <translation>Ihre %1 erfüllt oder übertrifft unsere Mindestanforderungen.</translation>
    </message>
    <message>
        <source>Video Card Fail</source>
        <translation>Ihre Grafikkarte %2 erfüllt unsere empfohlenen Anforderungen nicht: eine NVIDIA GTX 970 / AMD 290 oder eine gleichwertige oder bessere Karte. &lt;a href="%1"&gt;Weitere Informationen&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Video Card Bad Drivers</source>
        <translation>Ihre %1 benötigt ein Treiber-Update. &lt;a href="%2"&gt;Weitere Informationen&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Video Card Unknown</source>
        <translation>Wir erkennen Ihre Grafikkarte nicht. &lt;a href="%1"&gt;Weitere Informationen&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>OS Pass</source>
        <translation>Sie verwenden %1 und erfüllen oder übertreffen damit unsere empfohlenen Systemanforderungen.</translation>
    </message>
    <message>
        <source>OS Win7 Upgrade to SP1</source>
        <translation>Sie verwenden Windows 7 64-Bit. Sie benötigen Windows 7 SP1 oder neuer. &lt;a href="%1"&gt;Hier aktualisieren&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>OS Win8 Upgrade to 8.1</source>
        <translation>Sie verwenden Windows 8 64-Bit. Sie benötigen Windows 8.1 oder neuer. &lt;a href="%1"&gt;Hier aktualisieren&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>OS Fail</source>
        <translation>Sie verwenden %2. Sie benötigen Windows 7 SP1 (64-Bit) oder neuer. Ihre übrigen Ergebnisse können davon beeinflusst sein. &lt;a href="%1"&gt;Weitere Informationen&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>USB Pass</source>
        <translation>Sie haben USB-3.0-Anschlüsse und erfüllen oder übertreffen damit unsere empfohlenen Systemanforderungen.</translation>
    </message>
    <message>
        <source>USB Pass Minspec</source>
        <translation>Sie haben USB-2.0-Anschlüsse und erfüllen oder übertreffen damit unsere Mindestanforderungen.</translation>
    </message>
    <message>
        <source>USB Mixed Pass/Fail</source>
        <translation>Ein Teil der Hardware hinter Ihren USB-Anschlüssen ist nicht mit Vesk kompatibel. Diese Hardware ist nicht kompatibel:
&lt;ul&gt;
%2
&lt;/ul&gt;
&lt;a href="%1"&gt;Weitere Informationen&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>USB Blacklisted</source>
        <translation>Die Hardware hinter Ihren USB-Anschlüssen ist nicht mit Vesk kompatibel. Diese Hardware ist nicht kompatibel:
&lt;ul&gt;
%2
&lt;/ul&gt;
&lt;a href="%1"&gt;Weitere Informationen&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>USB No USB3</source>
        <translation>Sie haben nicht die empfohlenen USB-Anschlüsse: 3 USB-3.0-Anschlüsse und 1 USB-2.0-Anschluss. &lt;a href="%1"&gt;Weitere Informationen&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>USB Could Not Test</source>
        <translation>Wir erkennen Ihre USB-Anschlüsse nicht. &lt;a href="%1"&gt;Weitere Informationen&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Remediation Driver</source>
        <translation>Ein Treiber-Update würde genügen.</translation>
    </message>
    <message>
        <source>Remediation Setting</source>
        <translation>Eine geänderte Einstellung würde genügen.</translation>
    </message>
    <message>
        <source>Remediation Graphics Card</source>
        <translation>Eine neue Komponente ist nötig: eine Grafikkarte.</translation>
    </message>
    <message>
        <source>Remediation Memory</source>
        <translation>Eine neue Komponente ist nötig: mehr Arbeitsspeicher.</translation>
    </message>
    <message>
        <source>Remediation USB Card</source>
        <translation>Eine neue Komponente ist nötig: eine USB-3-Karte.</translation>
    </message>
    <message>
        <source>Remediation System</source>
        <translation>Ein System-Update ist nötig.</translation>
    </message>
    <message>
        <source>Remediation New PC</source>
        <translation>Ein neuer PC ist nötig.</translation>
    </message>
</context>
<context>
    <name>CompatWindowClass</name>
    <message>
        <source>Halvex Compatibility Check</source>
        <translation>Halvex Kompatibilitätsprüfung</translation>
    </message>
    <message>
        <source>Copyright Notice.</source>
        <translation>Copyright © 2024 Halvex Inc. Alle Rechte vorbehalten.</translation>
    </message>
    <message>
        <source>Vesk Compatibility Check</source>
        <translation>Vesk Kompatibilitätsprüfung</translation>
    </message>
    <message>
        <source>We'll check your computer to see if it meets the recommended system specification for Vesk. Halvex recommends that your computer meet or exceed this system specification to power the full Vesk experience.

This check should take no more than one minute to complete.</source>
        <translation>Wir prüfen, ob Ihr Computer die empfohlenen Systemanforderungen für Vesk erfüllt. Halvex empfiehlt, dass Ihr Computer diese Anforderungen erfüllt oder übertrifft, damit Sie Vesk in vollem Umfang erleben können.

Die Prüfung dauert höchstens eine Minute.</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Send my system information to Halvex to help improve Vesk software in the future.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Meine Systeminformationen an Halvex senden, um die Vesk-Software künftig zu verbessern.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Version X.X</source>
        <translation>Version X.X</translation>
    </message>
    <message>
        <source>Checking processor...</source>
        <translation>Prozessor wird geprüft...</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Wird geladen...</translation>
    </message>
    <message>
        <source>Still loading results. Please be patient. Please check the results below to learn more.</source>
        <translation>Die Ergebnisse werden noch geladen. Bitte haben Sie etwas Geduld. Weitere Informationen finden Sie in den Ergebnissen unten.</translation>
    </message>
    <message>
        <source>Order Halvex Vesk</source>
        <translation>Halvex Vesk bestellen</translation>
    </message>
    <message>
        <source>Order PC</source>
        <translation>PC bestellen</translation>
    </message>
    <message>
        <source>Save Results</source>
        <translation>Ergebnisse speichern</translation>
    </message>
    <message>
        <source>Check Again</source>
        <translation>Erneut prüfen</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Network Error</source>
        <translation>Netzwerkfehler</translation>
    </message>
    <message>
        <source>Please check your network and firewall settings and try again.</source>
        <translation>Bitte überprüfen Sie Ihre Netzwerk- und Firewall-Einstellungen und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Continue to results &gt;</source>
        <translation>Zu den Ergebnissen &gt;</translation>
    </message>
    <message>
        <source>This tool is out of date.</source>
        <translation>Dieses Tool ist veraltet.</translation>
    </message>
    <message>
        <source>Get Latest</source>
        <translation>Neueste Version laden</translation>
    </message>
    <message>
        <source>Please download and run the latest version of the compatibility tool for the most accurate results.</source>
        <translation>Bitte laden Sie die neueste Version des Kompatibilitätstools herunter und führen Sie sie aus, um möglichst genaue Ergebnisse zu erhalten.</translation>
    </message>
    <message>
        <source>Continue without updating &gt;</source>
        <translation>Ohne Aktualisierung fortfahren &gt;</translation>
    </message>
    <message>
        <source>&lt; Back</source>
        <translation>&lt; Zurück</translation>
    </message>
</context>
<context>
    <name>Accessibility</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Halvex logo</source>
        <translation>Halvex-Logo</translation>
    </message>
    <message>
        <source>No network connection</source>
        <translation>Keine Netzwerkverbindung</translation>
    </message>
    <message>
        <source>Device information</source>
        <translation>Geräteinformationen</translation>
    </message>
    <message>
        <source>Scroll the results</source>
        <translation>Ergebnisse blättern</translation>
    </message>
    <message>
        <source>Press Enter to activate</source>
        <translation>Zum Aktivieren Eingabetaste drücken</translation>
    </message>
    <message>
        <source>Pass</source>
        <translation>Bestanden</translation>
    </message>
    <message>
        <source>Meets the minimum</source>
        <translation>Mindestanforderung erfüllt</translation>
    </message>
    <message>
        <source>Fail</source>
        <translation>Nicht bestanden</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>Compliance</name>
    <message>
        <extracomment>Intune compliance rules file, shown in Company Portal (scripts/windows/compliance_rules.py)</extracomment>
        <source>This PC does not meet the minimum system requirements for Vesk, or some of its parts could not be checked. Open Halvex Compatibility Check on this PC to see the result for each part and what would pass.</source>
        <translation>Dieser PC erfüllt die Mindestanforderungen für Vesk nicht, oder einige seiner Komponenten konnten nicht geprüft werden. Öffnen Sie die Halvex Kompatibilitätsprüfung auf diesem PC, um das Ergebnis für jede Komponente zu sehen und was die Anforderungen erfüllen würde.</translation>
    </message>
    <message>
        <extracomment>Intune compliance rules file, shown in Company Portal (scripts/windows/compliance_rules.py)</extracomment>
        <source>The requirements this PC was checked against are out of date.</source>
        <translation>Die Anforderungen, nach denen dieser PC geprüft wurde, sind veraltet.</translation>
    </message>
    <message>
        <extracomment>Intune compliance rules file, shown in Company Portal (scripts/windows/compliance_rules.py)</extracomment>
        <source>Your organization requires a newer list of Vesk requirements than the one this PC was checked against. Install the latest Halvex Compatibility Check, or contact your IT department.</source>
        <translation>Ihre Organisation verlangt eine neuere Liste der Vesk-Anforderungen als die, nach der dieser PC geprüft wurde. Installieren Sie die neueste Halvex Kompatibilitätsprüfung oder wenden Sie sich an Ihre IT-Abteilung.</translation>
    </message>
</context>
</TS>
