<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>CompatWindow</name>
    <message>
        <source>Checking For Updates...</source>
        <translation>Recherche de mises à jour...</translation>
    </message>
    <message>
        <source>Checking Memory...</source>
        <translation>Vérification de la mémoire...</translation>
    </message>
    <message>
        <source>Checking Processor...</source>
        <translation>Vérification du processeur...</translation>
    </message>
    <message>
        <source>Checking Graphics Card...</source>
        <translation>Vérification de la carte graphique...</translation>
    </message>
    <message>
        <source>Checking Operating System...</source>
        <translation>Vérification du système d’exploitation...</translation>
    </message>
    <message>
        <source>Checking USB Ports...</source>
        <translation>Vérification des ports USB...</translation>
    </message>
    <message>
        <source>Processor</source>
        <translation>Processeur</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>Mémoire</translation>
    </message>
    <message>
        <source>Graphics Card</source>
        <translation>Carte graphique</translation>
    </message>
    <message>
        <source>Operating System</source>
        <translation>Système d’exploitation</translation>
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
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;En savoir plus sur la &lt;a href="%1"&gt;politique de confidentialité de Halvex&lt;/a&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>HTML (*.html *.htm)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Result Summary Pass</source>
        <translation>Félicitations ! Votre PC est prêt pour Halvex Vesk</translation>
    </message>
    <message>
        <source>Result Summary Pass Minspec</source>
        <translation>Félicitations ! Votre PC répond à notre configuration minimale</translation>
    </message>
    <message>
        <source>Result Summary Fail</source>
        <translation>Votre PC n’est pas encore prêt pour Vesk</translation>
    </message>
    <message>
        <source>Result Summary Driver Update</source>
        <translation>Faites la mise à jour pour être prêt pour Halvex Vesk</translation>
    </message>
    <message>
        <source>Result Summary Unknown</source>
        <translation>Nous n’avons pas pu vérifier entièrement votre ordinateur</translation>
    </message>
    <message>
        <source>Result Description Pass</source>
        <translation>Votre ordinateur semble atteindre ou dépasser la configuration recommandée pour Vesk et vous offrira une expérience de réalité virtuelle optimale.&lt;br /&gt;&lt;br /&gt;
            L’outil de compatibilité Halvex ne garantit pas la compatibilité avec les PC tout-en-un ni avec les ordinateurs portables.</translation>
    </message>
    <message>
        <source>Result Description Pass Minspec</source>
        <translation>Votre ordinateur semble atteindre ou dépasser la configuration minimale pour Vesk et vous offrira une bonne expérience de réalité virtuelle.&lt;br /&gt;&lt;br /&gt;
            L’outil de compatibilité Halvex ne garantit pas la compatibilité avec les PC tout-en-un ni avec les ordinateurs portables.</translation>
    </message>
    <message>
        <source>Result Description Fail</source>
        <translation>Votre ordinateur n’atteint pas la configuration recommandée pour Vesk. Consultez les résultats ci-dessous pour en savoir plus%1.</translation>
    </message>
    <message>
        <source>Result Description Driver Update</source>
        <translation>Vous devez mettre à jour le pilote de votre carte graphique. Consultez les résultats ci-dessous pour en savoir plus%1.</translation>
    </message>
    <message>
        <source>Result Description Unknown</source>
        <translation>Certains de vos composants n’ont pas pu être détectés ou ne sont pas reconnus. Consultez les résultats ci-dessous pour en savoir plus%1.</translation>
    </message>
    <message>
        <source>Find out more link</source>
        <translation>, ou découvrez Vesk sur &lt;a href="@RIGSCOUT_PRODUCT_PAGE_URL@"&gt;@RIGSCOUT_PRODUCT_PAGE_LABEL@&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Processor Pass</source>
        <translation>Votre processeur %1 atteint ou dépasse notre configuration recommandée.</translation>
    </message>
    <message>
        <source>Processor Pass Minspec</source>
        <translation>Votre processeur %1 atteint ou dépasse notre configuration minimale.</translation>
    </message>
    <message>
        <source>Processor Fail</source>
        <translation>Votre processeur %2 n’atteint pas notre configuration recommandée : un Intel i5-4590 ou un modèle équivalent ou supérieur. &lt;a href="%1"&gt;En savoir plus&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Processor Unknown</source>
        <translation>Nous ne reconnaissons pas votre processeur. &lt;a href="%1"&gt;En savoir plus&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>RAM Pass</source>
        <translation>Vous disposez de %1 Go de RAM, ce qui atteint ou dépasse notre configuration recommandée.</translation>
    </message>
    <message>
        <source>RAM Pass Minspec</source>
        <translation>Vous disposez de %1 Go de RAM, ce qui atteint ou dépasse notre configuration minimale.</translation>
    </message>
    <message>
        <source>RAM Fail</source>
        <translation>Vous disposez de %2 Go de RAM. Il vous faut au moins 8 Go. &lt;a href="%1"&gt;En savoir plus&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>RAM Unknown</source>
        <translation>Nous n’avons pas pu vérifier votre RAM. &lt;a href="%1"&gt;En savoir plus&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Video Card Pass</source>
        <translation>Votre carte graphique %1 atteint ou dépasse notre configuration recommandée.</translation>
    </message>
    <message>
        <source>Video Card Pass Minspec</source>
        <translation>Votre carte graphique %1 atteint ou dépasse notre configuration minimale.</translation>
    </message>
    <message>
        <source>Video Card Fail</source>
        <translation>Votre carte graphique %2 n’atteint pas notre configuration recommandée : une NVIDIA GTX 970 / AMD 290 ou un modèle équivalent ou supérieur. &lt;a href="%1"&gt;En savoir plus&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Video Card Bad Drivers</source>
        <translation>Le pilote de votre %1 doit être mis à jour. &lt;a href="%2"&gt;En savoir plus&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Video Card Unknown</source>
        <translation>Nous ne reconnaissons pas votre carte graphique. &lt;a href="%1"&gt;En savoir plus&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>OS Pass</source>
        <translation>Vous utilisez %1, qui atteint ou dépasse notre configuration recommandée.</translation>
    </message>
    <message>
        <source>OS Win7 Upgrade to SP1</source>
        <translation>Vous utilisez Windows 7 64 bits. Il vous faut Windows 7 SP1 ou une version plus récente. &lt;a href="%1"&gt;Mettre à niveau&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>OS Win8 Upgrade to 8.1</source>
        <translation>Vous utilisez Windows 8 64 bits. Il vous faut Windows 8.1 ou une version plus récente. &lt;a href="%1"&gt;Mettre à niveau&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>OS Fail</source>
        <translation>Vous utilisez %2. Il vous faut Windows 7 SP1 (64 bits) ou une version plus récente. Vos autres résultats peuvent en être affectés. &lt;a href="%1"&gt;En savoir plus&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>USB Pass</source>
        <translation>Vous disposez de ports USB 3.0, ce qui atteint ou dépasse notre configuration recommandée.</translation>
    </message>
    <message>
        <source>USB Pass Minspec</source>
        <translation>Vous disposez de ports USB 2.0, ce qui atteint ou dépasse notre configuration minimale.</translation>
    </message>
    <message>
        <source>USB Mixed Pass/Fail</source>
        <translation>Une partie du matériel qui gère vos ports USB est incompatible avec Vesk. Voici le matériel incompatible :
&lt;ul&gt;
%2
&lt;/ul&gt;
&lt;a href="%1"&gt;En savoir plus&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>USB Blacklisted</source>
        <translation>Le matériel qui gère vos ports USB est incompatible avec Vesk. Voici le matériel incompatible :
&lt;ul&gt;
%2
&lt;/ul&gt;
&lt;a href="%1"&gt;En savoir plus&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>USB No USB3</source>
        <translation>Vous ne disposez pas des ports USB recommandés, à savoir 3 ports USB 3.0 et 1 port USB 2.0. &lt;a href="%1"&gt;En savoir plus&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>USB Could Not Test</source>
        <translation>Nous ne reconnaissons pas vos ports USB. &lt;a href="%1"&gt;En savoir plus&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Remediation Driver</source>
        <translation>Une mise à jour du pilote suffirait.</translation>
    </message>
    <message>
        <source>Remediation Setting</source>
        <translation>Un changement de réglage suffirait.</translation>
    </message>
    <message>
        <source>Remediation Graphics Card</source>
        <translation>Il faut un nouveau composant : une carte graphique.</translation>
    </message>
    <message>
        <source>Remediation Memory</source>
        <translation>Il faut un nouveau composant : davantage de mémoire.</translation>
    </message>
    <message>
        <source>Remediation USB Card</source>
        <translation>Il faut un nouveau composant : une carte USB 3.</translation>
    </message>
    <message>
        <source>Remediation System</source>
        <translation>Une mise à jour du système est nécessaire.</translation>
    </message>
    <message>
        <source>Remediation New PC</source>
        <translation>Il faut un nouveau PC.</translation>
    </message>
</context>
<context>
    <name>CompatWindowClass</name>
    <message>
        <source>Halvex Compatibility Check</source>
        <translation>Vérification de compatibilité Halvex</translation>
    </message>
    <message>
        <source>Copyright Notice.</source>
        <translation>Copyright © 2024 Halvex Inc. Tous droits réservés.</translation>
    </message>
    <message>
        <source>Vesk Compatibility Check</source>
        <translation>Vérification de compatibilité Vesk</translation>
    </message>
    <message>
        <source>We'll check your computer to see if it meets the recommended system specification for Vesk. Halvex recommends that your computer meet or exceed this system specification to power the full Vesk experience.

This check should take no more than one minute to complete.</source>
        <translation>Nous allons vérifier si votre ordinateur atteint la configuration recommandée pour Vesk. Halvex vous conseille un ordinateur qui atteint ou dépasse cette configuration pour profiter pleinement de Vesk.

Cette vérification ne prend pas plus d’une minute.</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Démarrer</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Send my system information to Halvex to help improve Vesk software in the future.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Envoyer les informations de mon système à Halvex pour aider à améliorer les futurs logiciels Vesk.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Version X.X</source>
        <translation>Version X.X</translation>
    </message>
    <message>
        <source>Checking processor...</source>
        <translation>Vérification du processeur...</translation>
    </message>
    <message>
        <source>Loading...</source>
        <translation>Chargement...</translation>
    </message>
    <message>
        <source>Still loading results. Please be patient. Please check the results below to learn more.</source>
        <translation>Chargement des résultats en cours. Merci de patienter. Consultez les résultats ci-dessous pour en savoir plus.</translation>
    </message>
    <message>
        <source>Order Halvex Vesk</source>
        <translation>Commander Halvex Vesk</translation>
    </message>
    <message>
        <source>Order PC</source>
        <translation>Commander un PC</translation>
    </message>
    <message>
        <source>Save Results</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Check Again</source>
        <translation>Vérifier à nouveau</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Network Error</source>
        <translation>Erreur réseau</translation>
    </message>
    <message>
        <source>Please check your network and firewall settings and try again.</source>
        <translation>Vérifiez vos paramètres réseau et de pare-feu, puis réessayez.</translation>
    </message>
    <message>
        <source>Continue to results &gt;</source>
        <translation>Afficher les résultats &gt;</translation>
    </message>
    <message>
        <source>This tool is out of date.</source>
        <translation>Cet outil n’est plus à jour.</translation>
    </message>
    <message>
        <source>Get Latest</source>
        <translation>Télécharger la mise à jour</translation>
    </message>
    <message>
        <source>Please download and run the latest version of the compatibility tool for the most accurate results.</source>
        <translation>Téléchargez et lancez la dernière version de l’outil de compatibilité pour obtenir les résultats les plus précis.</translation>
    </message>
    <message>
        <source>Continue without updating &gt;</source>
        <translation>Continuer sans mettre à jour &gt;</translation>
    </message>
    <message>
        <source>&lt; Back</source>
        <translation>&lt; Retour</translation>
    </message>
</context>
<context>
    <name>Accessibility</name>
    <message>
        <source>Close</source>
        <translation>Fermer</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Réduire</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Halvex logo</source>
        <translation>Logo Halvex</translation>
    </message>
    <message>
        <source>No network connection</source>
        <translation>Pas de connexion réseau</translation>
    </message>
    <message>
        <source>Device information</source>
        <translation>Informations sur l’appareil</translation>
    </message>
    <message>
        <source>Scroll the results</source>
        <translation>Faire défiler les résultats</translation>
    </message>
    <message>
        <source>Press Enter to activate</source>
        <translation>Appuyez sur Entrée pour activer</translation>
    </message>
    <message>
        <source>Pass</source>
        <translation>Réussi</translation>
    </message>
    <message>
        <source>Meets the minimum</source>
        <translation>Configuration minimale atteinte</translation>
    </message>
    <message>
        <source>Fail</source>
        <translation>Échec</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1 : %2</translation>
    </message>
</context>
<context>
    <name>Compliance</name>
    <message>
        <extracomment>Intune compliance rules file, shown in Company Portal (scripts/windows/compliance_rules.py)</extracomment>
        <source>This PC does not meet the minimum system requirements for Vesk, or some of its parts could not be checked. Open Halvex Compatibility Check on this PC to see the result for each part and what would pass.</source>
        <translation>Ce PC n’atteint pas la configuration minimale pour Vesk, ou certains de ses composants n’ont pas pu être vérifiés. Ouvrez la Vérification de compatibilité Halvex sur ce PC pour voir le résultat de chaque composant et ce qui conviendrait.</translation>
    </message>
    <message>
        <extracomment>Intune compliance rules file, shown in Company Portal (scripts/windows/compliance_rules.py)</extracomment>
        <source>The requirements this PC was checked against are out of date.</source>
        <translation>Les exigences utilisées pour vérifier ce PC ne sont plus à jour.</translation>
    </message>
    <message>
        <extracomment>Intune compliance rules file, shown in Company Portal (scripts/windows/compliance_rules.py)</extracomment>
        <source>Your organization requires a newer list of Vesk requirements than the one this PC was checked against. Install the latest Halvex Compatibility Check, or contact your IT department.</source>
        <translation>Votre organisation exige une liste des exigences de Vesk plus récente que celle utilisée pour vérifier ce PC. Installez la dernière version de la Vérification de compatibilité Halvex ou contactez votre service informatique.</translation>
    </message>
</context>
</TS>
