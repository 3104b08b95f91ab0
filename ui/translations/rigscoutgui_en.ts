<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>CompatWindow</name>
    <message>
        <source>Checking Memory...</source>
        <translation>Checking Memory...</translation>
    </message>
    <message>
        <source>Checking Processor...</source>
        <translation>Checking Processor...</translation>
    </message>
    <message>
        <source>Checking Graphics Card...</source>
        <translation>Checking Graphics Card...</translation>
    </message>
    <message>
        <source>Checking Operating System...</source>
        <translation>Checking Operating System...</translation>
    </message>
    <message>
        <source>Checking USB Ports...</source>
        <translation>Checking USB Ports...</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>HalvexPrivacyPolicyLabel</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Learn more about &lt;a href="%1"&gt;Halvex' Privacy Policy&lt;/a&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Result Summary Pass</source>
        <translation>Congratulations! You're ready for Halvex Vesk</translation>
    </message>
    <message>
        <source>Result Summary Pass Minspec</source>
        <translation>Congratulations! Your PC meets our minimum specification</translation>
    </message>
    <message>
        <source>Result Summary Fail</source>
        <translation>Your PC is not yet ready for Vesk</translation>
    </message>
    <message>
        <source>Result Summary Driver Update</source>
        <translation>Update now to be ready for Halvex Vesk</translation>
    </message>
    <message>
        <source>Result Summary Unknown</source>
        <translation>We couldn't fully check your computer</translation>
    </message>
    <message>
        <source>Result Description Pass</source>
        <translation>Your computer appears to meet or exceed the recommended system specification for Vesk, and will provide an optimal VR experience.&lt;br /&gt;&lt;br /&gt;
            The Halvex Compatibility Tool does not guarantee compatibility with All-In-One PCs or Laptops.</translation>
    </message>
    <message>
        <source>Result Description Pass Minspec</source>
        <translation>Your computer appears to meet or exceed the minimum system requirements for Vesk, and will provide a good VR experience.&lt;br /&gt;&lt;br /&gt;
            The Halvex Compatibility Tool does not guarantee compatibility with All-In-One PCs or Laptops.</translation>
    </message>
    <message>
        <source>Result Description Fail</source>
        <translation>Your computer does not meet the recommended system specification for Vesk. Please check the results below to learn more%1.</translation>
    </message>
    <message>
        <source>Result Description Driver Update</source>
        <translation>You need to update the driver for your graphics card. Please check the results below to learn more%1.</translation>
    </message>
    <message>
        <source>Result Description Unknown</source>
        <translation>You have components we couldn't detect or didn't recognize. Please check the results below to learn more%1.</translation>
    </message>
    <message>
        <source>Find out more link</source>
        <translation>, or find out more about Vesk at &lt;a href="@RIGSCOUT_PRODUCT_PAGE_URL@"&gt;@RIGSCOUT_PRODUCT_PAGE_LABEL@&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Processor Pass</source>
        <translation>You have an %1, which meets or exceeds our recommended system specification.</translation>
    </message>
    <message>
        <source>Processor Pass Minspec</source>
        <translation>You have an %1, which meets or exceeds our minimum system specification.</translation>
    </message>
    <message>
        <source>Processor Fail</source>
        <translation>Your %2 processor doesn't meet our recommended specification, which is an Intel i5-4590 equivalent or greater. &lt;a href="%1"&gt;Learn more&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Processor Unknown</source>
        <translation>We don't recognize your processor. &lt;a href="%1"&gt;Learn more&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>RAM Pass</source>
        <translation>You have %1 GB of RAM, which meets or exceeds our recommended system specification.</translation>
    </message>
    <message>
        <source>RAM Pass Minspec</source>
        <translation>You have %1 GB of RAM, which meets or exceeds our minimum system specification.</translation>
    </message>
    <message>
        <source>RAM Fail</source>
        <translation>You have %2 GB of RAM. You need at least 8 GB. &lt;a href="%1"&gt;Learn more&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>RAM Unknown</source>
        <translation>We couldn't check your RAM. &lt;a href="%1"&gt;Learn more&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Video Card Pass</source>
        <translation>You have an %1, which meets or exceeds our recommended system specification.</translation>
    </message>
    <message>
        <source>Video Card Pass Minspec</source>
        <translation>You have an %1, which meets or exceeds our minimum system specification.</translation>
    </message>
    <message>
        <source>Video Card Fail</source>
        <translation>Your %2 graphics card doesn't meet our recommended specification, which is an NVIDIA GTX 970 / AMD 290 equivalent or greater. &lt;a href="%1"&gt;Learn more&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Video Card Bad Drivers</source>
        <translation>Your %1 needs a driver update. &lt;a href="%2"&gt;Learn more&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Video Card Unknown</source>
        <translation>We don't recognize your graphics card. &lt;a href="%1"&gt;Learn more&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>OS Pass</source>
        <translation>You're running %1, which meets or exceeds our recommended system specification.</translation>
    </message>
    <message>
        <source>OS Win7 Upgrade to SP1</source>
        <translation>You're running Windows 7 64-bit. You need Windows 7 SP1 or newer. &lt;a href="%1"&gt;Upgrade here&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>OS Win8 Upgrade to 8.1</source>
        <translation>You're running Windows 8 64-bit. You need Windows 8.1 or newer. &lt;a href="%1"&gt;Upgrade here&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>OS Fail</source>
        <translation>You're running %2. You need Windows 7 SP1 (64-bit) or newer. Your other results may be affected. &lt;a href="%1"&gt;Learn more&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>USB Pass</source>
        <translation>You have USB 3.0 ports, which meets or exceeds our recommended system specification.</translation>
    </message>
    <message>
        <source>USB Pass Minspec</source>
        <translation>You have USB 2.0 ports, which meets or exceeds our minimum system specification.</translation>
    </message>
    <message>
        <source>USB Mixed Pass/Fail</source>
        <translation>Some of the hardware that powers your USB ports is incompatible with Vesk. Here is the hardware that is incompatible:
&lt;ul&gt;
%2
&lt;/ul&gt;
&lt;a href="%1"&gt;Learn more&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>USB Blacklisted</source>
        <translation>The hardware that powers your USB ports is incompatible with Vesk. Here is the hardware that is incompatible:
&lt;ul&gt;
%2
&lt;/ul&gt;
&lt;a href="%1"&gt;Learn more&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>USB No USB3</source>
        <translation>You don't have the recommended USB ports, which are 3 USB 3.0 ports and 1 USB 2.0 port. &lt;a href="%1"&gt;Learn more&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>USB Could Not Test</source>
        <translation>We don't recognize your USB ports. &lt;a href="%1"&gt;Learn more&lt;/a&gt;.</translation>
    </message>
    <message>
        <source>Remediation Driver</source>
        <translation>A driver update would do.</translation>
    </message>
    <message>
        <source>Remediation Setting</source>
        <translation>A setting would do.</translation>
    </message>
    <message>
        <source>Remediation Graphics Card</source>
        <translation>A new part is needed: a graphics card.</translation>
    </message>
    <message>
        <source>Remediation Memory</source>
        <translation>A new part is needed: more memory.</translation>
    </message>
    <message>
        <source>Remediation USB Card</source>
        <translation>A new part is needed: a USB 3 card.</translation>
    </message>
    <message>
        <source>Remediation System</source>
        <translation>A system update is needed.</translation>
    </message>
    <message>
        <source>Remediation New PC</source>
        <translation>A new PC is needed.</translation>
    </message>
</context>
<context>
    <name>CompatWindowClass</name>
    <message>
        <source>Halvex Compatibility Check</source>
        <translation>Halvex Compatibility Check</translation>
    </message>
    <message>
        <source>Copyright Notice.</source>
        <translation>Copyright © 2024 Halvex Inc. All rights reserved.</translation>
    </message>
</context>
<context>
    <name>Compliance</name>
    <message>
        <extracomment>Intune compliance rules file, shown in Company Portal (scripts/windows/compliance_rules.py)</extracomment>
        <source>This PC does not meet the minimum system requirements for Vesk, or some of its parts could not be checked. Open Halvex Compatibility Check on this PC to see the result for each part and what would pass.</source>
        <translation>This PC does not meet the minimum system requirements for Vesk, or some of its parts could not be checked. Open Halvex Compatibility Check on this PC to see the result for each part and what would pass.</translation>
    </message>
    <message>
        <extracomment>Intune compliance rules file, shown in Company Portal (scripts/windows/compliance_rules.py)</extracomment>
        <source>The requirements this PC was checked against are out of date.</source>
        <translation>The requirements this PC was checked against are out of date.</translation>
    </message>
    <message>
        <extracomment>Intune compliance rules file, shown in Company Portal (scripts/windows/compliance_rules.py)</extracomment>
        <source>Your organization requires a newer list of Vesk requirements than the one this PC was checked against. Install the latest Halvex Compatibility Check, or contact your IT department.</source>
        <translation>Your organization requires a newer list of Vesk requirements than the one this PC was checked against. Install the latest Halvex Compatibility Check, or contact your IT department.</translation>
    </message>
</context>
</TS>
