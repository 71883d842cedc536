<?xml version="1.0" encoding="utf-8"?>
<!-- Turns Qor's reference pages (k93object) and guide pages (vignette) into
     HTML for the documentation window. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="utf-8"/>

  <xsl:variable name="docs" select="'../../'"/>

  <xsl:template match="/">
    <html>
      <head>
        <meta charset="utf-8"/>
        <title><xsl:apply-templates select="*" mode="title"/></title>
        <style>
          body { font-family: "DejaVu Sans", "Liberation Sans", sans-serif; font-size: 14px; color: #1e1e1e;
                 background: #ffffff; margin: 16px 24px; line-height: 1.45; }
          h1 { font-size: 24px; margin: 0 0 4px 0; }
          h2 { font-size: 15px; letter-spacing: 0.06em; border-bottom: 1px solid #b4b4b4; margin-top: 22px; }
          p.digest { font-size: 16px; margin-top: 0; }
          table { border-collapse: collapse; }
          td, th { text-align: left; vertical-align: top; padding: 2px 14px 2px 0; }
          code, .m, .at, .o { font-family: "DejaVu Sans Mono", monospace; }
          .o { font-weight: bold; }
          .type { color: #505050; font-style: italic; }
          ul.objects { columns: 4; list-style: none; padding-left: 0; }
          a { color: #1a4fa0; }
          div.nav { font-size: 12px; margin-bottom: 12px; }
        </style>
      </head>
      <body>
        <xsl:apply-templates select="*"/>
      </body>
    </html>
  </xsl:template>

  <!-- Text that still holds the placeholder counts as absent. -->
  <xsl:template name="written">
    <xsl:param name="node"/>
    <xsl:if test="$node and not(contains($node, 'TEXT_HERE'))">
      <xsl:apply-templates select="$node/node()"/>
    </xsl:if>
  </xsl:template>

  <xsl:template match="k93object" mode="title">
    <xsl:choose>
      <xsl:when test="@title != ''"><xsl:value-of select="@title"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="@name"/></xsl:otherwise>
    </xsl:choose>
    <xsl:text> Reference</xsl:text>
  </xsl:template>
  <xsl:template match="vignette" mode="title"><xsl:value-of select="@name"/></xsl:template>
  <xsl:template match="*" mode="title"><xsl:value-of select="name()"/></xsl:template>

  <xsl:template name="home">
    <div class="nav"><a href="{$docs}vignettes/intro/docintro.qorvig.xml">Qor Documentation</a></div>
  </xsl:template>

  <!-- A reference page. -->
  <xsl:template match="k93object">
    <xsl:call-template name="home"/>
    <h1><xsl:value-of select="@name"/></h1>
    <p class="digest"><xsl:call-template name="written"><xsl:with-param name="node" select="digest"/></xsl:call-template></p>
    <div class="description"><xsl:call-template name="written"><xsl:with-param name="node" select="description"/></xsl:call-template></div>
    <xsl:apply-templates select="discussion"/>
    <xsl:apply-templates select="inletlist[inlet]"/>
    <xsl:apply-templates select="outletlist[outlet]"/>
    <xsl:apply-templates select="objarglist[objarg[@name != 'OBJARG_NAME']]"/>
    <xsl:apply-templates select="methodlist[method]"/>
    <xsl:apply-templates select="attributelist[attribute or attribute_rgb_legacy]"/>
    <xsl:apply-templates select="menuitemlist[menuitem]"/>
    <xsl:apply-templates select="seealsolist[seealso[@name != 'bogus']]"/>
  </xsl:template>

  <xsl:template match="discussion">
    <h2 id="discussion">DISCUSSION</h2>
    <div><xsl:apply-templates/></div>
  </xsl:template>

  <xsl:template match="inletlist">
    <h2 id="inlets">INLETS</h2>
    <table><xsl:apply-templates select="inlet"/></table>
  </xsl:template>
  <xsl:template match="outletlist">
    <h2 id="outlets">OUTLETS</h2>
    <table><xsl:apply-templates select="outlet"/></table>
  </xsl:template>
  <xsl:template match="inlet | outlet">
    <tr>
      <td><xsl:value-of select="@id"/></td>
      <td class="type"><xsl:if test="@type != 'INLET_TYPE' and @type != 'OUTLET_TYPE'"><xsl:value-of select="@type"/></xsl:if></td>
      <td><xsl:call-template name="written"><xsl:with-param name="node" select="digest"/></xsl:call-template></td>
    </tr>
  </xsl:template>

  <xsl:template match="objarglist">
    <h2 id="arguments">ARGUMENTS</h2>
    <table><xsl:apply-templates select="objarg[@name != 'OBJARG_NAME']"/></table>
  </xsl:template>
  <xsl:template match="objarg">
    <tr>
      <td><code><xsl:value-of select="@name"/></code><xsl:if test="@optional = 1"> (optional)</xsl:if></td>
      <td class="type"><xsl:value-of select="@type"/></td>
      <td><xsl:call-template name="written"><xsl:with-param name="node" select="digest"/></xsl:call-template></td>
    </tr>
  </xsl:template>

  <xsl:template match="methodlist">
    <h2 id="messages">MESSAGES</h2>
    <table><xsl:apply-templates select="method"/></table>
  </xsl:template>
  <xsl:template match="method">
    <tr>
      <td><code><xsl:value-of select="@name"/></code></td>
      <td class="type"><xsl:for-each select="arglist//arg">
        <xsl:if test="position() > 1"><xsl:text> </xsl:text></xsl:if>
        <xsl:value-of select="@type"/>
        <xsl:if test="not(starts-with(@name, 'ARG_NAME'))"><xsl:text> </xsl:text><xsl:value-of select="@name"/></xsl:if>
      </xsl:for-each></td>
      <td><xsl:call-template name="written"><xsl:with-param name="node" select="digest"/></xsl:call-template></td>
    </tr>
  </xsl:template>

  <xsl:template match="attributelist">
    <h2 id="attributes">ATTRIBUTES</h2>
    <table><xsl:apply-templates select="attribute | attribute_rgb_legacy"/></table>
  </xsl:template>
  <xsl:template match="attribute | attribute_rgb_legacy">
    <tr>
      <td><code><xsl:value-of select="@name"/></code></td>
      <td class="type"><xsl:value-of select="@type"/></td>
      <td><xsl:call-template name="written"><xsl:with-param name="node" select="digest"/></xsl:call-template></td>
    </tr>
  </xsl:template>

  <xsl:template match="menuitemlist">
    <h2 id="menuitems">MENU ITEMS</h2>
    <xsl:for-each select="menuitem">
      <p><b><xsl:value-of select="@name"/></b>: <xsl:apply-templates select="description/node()"/></p>
    </xsl:for-each>
  </xsl:template>

  <xsl:template match="seealsolist">
    <h2 id="seealso">SEE ALSO</h2>
    <ul>
      <xsl:for-each select="seealso[@name != 'bogus']">
        <li><a href="{$docs}refpages/qor-ref/{@name}.qorref.xml"><xsl:value-of select="@name"/></a></li>
      </xsl:for-each>
    </ul>
  </xsl:template>

  <!-- A guide page. -->
  <xsl:template match="vignette">
    <xsl:if test="@name != 'Qor Documentation'"><xsl:call-template name="home"/></xsl:if>
    <h1><xsl:value-of select="@name"/></h1>
    <xsl:apply-templates/>
  </xsl:template>
  <xsl:template match="section">
    <h2 id="{@id}"><xsl:value-of select="@name"/></h2>
    <xsl:apply-templates/>
  </xsl:template>
  <xsl:template match="objectlist">
    <ul class="objects"><xsl:for-each select="link"><li><xsl:apply-templates select="."/></li></xsl:for-each></ul>
  </xsl:template>
  <xsl:template match="keylist">
    <table><xsl:for-each select="key">
      <tr><td><code><xsl:value-of select="@combo"/></code></td><td><xsl:apply-templates/></td></tr>
    </xsl:for-each></table>
  </xsl:template>

  <!-- Inline markup. -->
  <xsl:template match="p"><p><xsl:apply-templates/></p></xsl:template>
  <xsl:template match="br"><br/></xsl:template>
  <xsl:template match="b"><b><xsl:apply-templates/></b></xsl:template>
  <xsl:template match="m"><span class="m"><xsl:apply-templates/></span></xsl:template>
  <xsl:template match="at"><span class="at"><xsl:apply-templates/></span></xsl:template>
  <xsl:template match="o"><span class="o"><xsl:apply-templates/></span></xsl:template>
  <xsl:template match="link[@type = 'refpage']">
    <a href="{$docs}refpages/qor-ref/{@name}.qorref.xml"><xsl:apply-templates/></a>
  </xsl:template>
  <xsl:template match="link[@type = 'vignette']">
    <a href="{$docs}vignettes/intro/{@name}.qorvig.xml"><xsl:apply-templates/></a>
  </xsl:template>
  <xsl:template match="link"><xsl:apply-templates/></xsl:template>
  <xsl:template match="digest | description"><xsl:apply-templates/></xsl:template>
</xsl:stylesheet>
