#pragma once
// The second base of filmstrip controls: the height of one image of a vertical strip and the
// number of images.

namespace Tenro {

class IMultiBitmapControl
{
public:
    virtual ~IMultiBitmapControl() = default;
    virtual void setHeightOfOneImage(const double& height) { m_heightOfOneImage = height; }
    virtual double getHeightOfOneImage() const { return m_heightOfOneImage; }
    // The height of one image becomes the view's height, when this object is also a view.
    virtual void autoComputeHeightOfOneImage();

    long getNumSubPixmaps() const { return m_subPixmaps; }

protected:
    double m_heightOfOneImage = 0.0;
    long m_subPixmaps = 0;
};

} // namespace Tenro
